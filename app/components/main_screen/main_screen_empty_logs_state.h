#pragma once
// What the Logs section shows while the active source has no messages: a terminal tile, a title
// and a text that depend on the connection and the source, and a note that the history lives only
// in this client. Assistive technology reads it as one group: the title as its name, the text and
// the note as its description.

#include <QString>
#include <QWidget>

namespace velmora {

class AppLabel;

class MainScreenEmptyLogsState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kTileSize = 64;

    struct State {
        bool isConnected = true;
        QString sourceName;
        bool isOwnSource = true;
        friend bool operator==(const State&, const State&) = default;
    };

    explicit MainScreenEmptyLogsState(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }
    QString title() const;
    QString text() const;
    static QString note();

private:
    void refresh();

    State m_state;
    QWidget* m_column;
    AppLabel* m_title;
    AppLabel* m_text;
    AppLabel* m_note;
};

} // namespace velmora
