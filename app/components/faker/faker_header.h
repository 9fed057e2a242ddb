#pragma once
// The mock server's header: the section title, the server bar (status, port input and the start
// or stop button), the help action and, while a start failed, the error strip under it. It is
// updated in place, and only when its state differs, so the port input keeps focus and cursor.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace velmora {

class AppLabel;
class AppSectionHeader;
class FakerController;

// What the header shows of the server.
struct FakerHeaderState {
    bool running = false;
    bool starting = false;
    int runningPort = 0;
    std::optional<QString> error;

    bool operator==(const FakerHeaderState&) const = default;
    static FakerHeaderState of(const FakerController& controller);
};

class FakerHeader : public QWidget {
    Q_OBJECT
public:
    FakerHeader(FakerController* controller, bool compact, std::function<void()> onHelp,
                QWidget* parent = nullptr);

    // Redraws what differs from the state shown.
    void setState(const FakerHeaderState& state);
    const FakerHeaderState& state() const { return m_state; }
    // The port input shows the project's port.
    void fillPort();

    QLineEdit* portEdit() const { return m_port; }
    QPushButton* serverButton() const { return m_button; }
    AppLabel* statusLabel() const { return m_status; }
    QWidget* errorStrip() const { return m_errorStrip; }
    AppLabel* errorLabel() const { return m_errorText; }

private:
    QWidget* buildServerBar();
    void apply();

    FakerController* m_controller;
    bool m_compact;
    AppSectionHeader* m_section = nullptr;
    AppLabel* m_subtitle = nullptr;
    QWidget* m_dot = nullptr;
    AppLabel* m_status = nullptr;
    QLineEdit* m_port = nullptr;
    bool m_fillingPort = false;
    QPushButton* m_button = nullptr;
    QWidget* m_errorStrip = nullptr;
    AppLabel* m_errorText = nullptr;
    FakerHeaderState m_state;
};

} // namespace velmora
