#pragma once
// The form of the selected route in four panels. Every edit goes straight into the route the
// controller's project holds (found again by its id at each edit), then the controller is
// touched; the running server answers the next request with it. The inputs are filled once, when
// the editor is made, and never rewritten from the route.

#include <QScrollArea>

#include <optional>

class QVBoxLayout;

namespace velmora {

class AppTextField;
class FakerController;
struct FakerRoute;

class FakerRouteEditor : public QScrollArea {
    Q_OBJECT
public:
    FakerRouteEditor(FakerController* controller, QString routeId, bool compact, QWidget* parent = nullptr);

    const QString& routeId() const { return m_routeId; }
    bool isRawBodyMode() const { return m_rawBodyMode; }
    // What "Правило" of a path parameter does.
    void editPathParam(const QString& name);

private:
    FakerRoute* route() const;
    template <typename F> void edit(F change);
    QWidget* buildMainPanel(const FakerRoute& r);
    QWidget* buildRequestPanel(const FakerRoute& r);
    QWidget* buildResponsePanel(const FakerRoute& r);
    void rebuildPathPanel(bool force = false);
    void setRawBodyMode(bool on);
    void showCodeRange(AppTextField* field, std::optional<qint64> code);

    FakerController* m_controller;
    QString m_routeId;
    bool m_rawBodyMode = false;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_pathPanel = nullptr;
    QList<QString> m_pathNames;
    QWidget* m_fieldsBox = nullptr;
    QWidget* m_rawBox = nullptr;
    AppTextField* m_rawBody = nullptr;
    int m_margin = 24;
};

} // namespace velmora
