#pragma once
// The mock server section: the header with the server bar, the route list, the editor of the
// selected route (or the first-route guide), and the request log. Wide and narrow layouts at the
// window's 1024 pixels. The screen holds only its layout choice: everything else lives in the
// controller, which outlives it.

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class FakerController;
class FakerHeader;
class FakerLogPanel;
class FakerRouteEditor;
class FakerSidebar;

class FakerScreen : public QWidget {
    Q_OBJECT
public:
    explicit FakerScreen(FakerController* controller, QWidget* parent = nullptr);

    bool isNarrow() const { return m_narrow; }
    bool isEditorShown() const { return m_showEditor; }
    FakerHeader* header() const { return m_header; }
    FakerSidebar* sidebar() const { return m_sidebar; }
    FakerLogPanel* logPanel() const { return m_log; }
    // The editor shown, or null.
    FakerRouteEditor* editor() const;
    QWidget* onboarding() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void rebuildHeader();
    void placeContent();
    QWidget* buildOnboarding();
    void openHelp();
    void openExample();

    FakerController* m_controller;
    bool m_narrow = false;
    bool m_showEditor = false;
    QVBoxLayout* m_column = nullptr;
    FakerHeader* m_header = nullptr;
    FakerSidebar* m_sidebar = nullptr;
    QWidget* m_right = nullptr;
    QVBoxLayout* m_rightColumn = nullptr;
    QPushButton* m_back = nullptr;
    QPointer<FakerRouteEditor> m_editor;
    QPointer<QWidget> m_onboarding;
    FakerLogPanel* m_log = nullptr;
};

} // namespace velmora
