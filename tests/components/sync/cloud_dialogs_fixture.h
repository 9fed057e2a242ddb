#pragma once
// The cloud dialogs against the local service: the devices of cloud_devices.h, a window to show
// the dialogs in, and helpers to find and press the controls of the topmost dialog.

#include "services/sync/cloud_devices.h"
#include "support/ui/overlay_window.h"
#include "widgets/app_label.h"
#include "widgets/overlay_host.h"
#include "widgets/toast_center.h"

#include <QPushButton>

namespace velmora::test {

class CloudDialogTest : public CloudDevicesTest {
protected:
    void SetUp() override {
        CloudDevicesTest::SetUp();
        window = std::make_unique<OverlayWindow>();
    }
    void TearDown() override {
        if (!window) {
            return;
        }
        host().closeAllLayers();
        settle();
        window.reset();
        m_devices.clear();
    }

    OverlayHost& host() { return window->host; }
    ModalLayer* top() { return host().topLayer(); }
    QString topName() { return top() ? top()->options().name : QString(); }
    bool waitForDialog(const QString& name) {
        return waitUntil([&] { return top() && !top()->isFinished() && topName() == name; });
    }
    template <typename T = QWidget> T* inTop(const QString& objectName) {
        return top() ? top()->findChild<T*>(objectName) : nullptr;
    }
    // Presses a button of the topmost dialog; false when it is not there or disabled.
    bool press(const QString& objectName) {
        QPushButton* b = inTop<QPushButton>(objectName);
        if (!b || !b->isEnabled() || !b->isVisible()) {
            return false;
        }
        b->click();
        return true;
    }
    QString labelText(const QString& objectName) {
        auto* label = inTop<QLabel>(objectName);
        return label ? label->text() : QString();
    }
    QString lastToast(ToastType* type = nullptr) {
        const auto& toasts = host().toasts().toasts();
        if (toasts.isEmpty()) {
            return {};
        }
        if (type) {
            *type = toasts.first().type;
        }
        return toasts.first().message;
    }
    bool waitForToast(const QString& text) {
        return waitUntil([&] {
            for (const ToastData& t : host().toasts().toasts()) {
                if (t.message == text) {
                    return true;
                }
            }
            return false;
        });
    }
    std::unique_ptr<OverlayWindow> window;
};

} // namespace velmora::test
