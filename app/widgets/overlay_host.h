#pragma once
// The root view's stack: the page at the bottom, modal layers above it in the order they were
// opened, and the toast layer on top of everything. Dialogs and toasts are drawn inside the main
// window, never as windows of their own.

#include "widgets/dialog_test_hook.h"
#include "widgets/modal_layer.h"
#include "widgets/toast_center.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora {

class ToastLayer;

class OverlayHost : public QWidget {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* parent = nullptr);
    ~OverlayHost() override;

    // Takes the page; the previous one is deleted.
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }

    // The host of the view's window; with no view (or none inside a host), the active window's.
    static OverlayHost* of(const QWidget* view);

    ModalLayer* openLayer(ModalOptions options);
    QList<ModalLayer*> openLayers() const;
    ModalLayer* topLayer() const;
    // Whether a dialog opened under the guard's key is open.
    bool hasGuardedLayer(const QString& key) const;
    // Ends every open dialog without a result (the way back to the login screen).
    void closeAllLayers();

    ToastLayer* toastLayer() const { return m_toasts; }
    // The toasts of this window (ToastWidget::show puts them here).
    ToastCenter& toasts() { return m_toastCenter; }

    // Answers for the next dialogs of this window, given by tests.
    DialogTestHook& testHook() { return m_testHook; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class ModalLayer;
    void layerClosed(ModalLayer* layer);
    void restack();
    void keepFocusInside(QWidget* now);
    void startThemeFade();

    QPointer<QWidget> m_page;
    QList<QPointer<ModalLayer>> m_layers;
    ToastCenter m_toastCenter;
    ToastLayer* m_toasts = nullptr;
    QPointer<QWidget> m_fade;
    QMetaObject::Connection m_focusWatch;
    DialogTestHook m_testHook;
};

} // namespace velmora
