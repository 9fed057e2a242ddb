#pragma once
// The pieces of the collaborations manager: a collaboration's row in the list, a member's row,
// the captioned value with its copy button and the error view with its retry.

#include "models/collaboration.h"
#include "widgets/app_painted.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QPushButton;

namespace velmora {

class AppBadge;
class AppIconAction;
class AppLabel;

// A key of at most 12 characters whole, a longer one as its first 8, "…" and its last 4.
QString shortConsumerKey(const QString& key);
// The first user-perceived character in upper case; "?" for an empty text.
QString avatarLetter(const QString& text);
// "<members> участн. · <short key>".
QString collaborationRowSubtitle(const Collaboration& collaboration);

// A bordered card that opens its collaboration: avatar, name with the role, members and key.
class CollaborationRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit CollaborationRow(QWidget* parent = nullptr);

    void setCollaboration(const Collaboration& collaboration);
    const Collaboration& collaboration() const { return m_collaboration; }
    AppLabel* roleLabel() const { return m_role; }
    AppLabel* subtitleLabel() const { return m_subtitle; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Collaboration m_collaboration;
    AppBadge* m_avatar;
    AppLabel* m_name;
    AppLabel* m_role;
    AppLabel* m_subtitle;
};

// A member: avatar, login, "владелец" for an owner, and the remove button when allowed.
class MemberRow : public QWidget {
    Q_OBJECT
public:
    MemberRow(std::function<void(const CollaborationMember&)> remove, QWidget* parent = nullptr);

    void setMember(const CollaborationMember& member, bool removable);
    // A thin line above the row, between it and the one before.
    void setDivider(bool divider);
    const CollaborationMember& member() const { return m_member; }
    // Hidden when the member may not be removed.
    AppIconAction* removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_divider = false;
    std::function<void(const CollaborationMember&)> m_onRemove;
    CollaborationMember m_member;
    AppBadge* m_avatar;
    AppLabel* m_login;
    AppLabel* m_owner;
    AppIconAction* m_remove;
};

// A caption with a copy button over a selectable value in the code font.
class InfoCard : public AppTintPanel {
    Q_OBJECT
public:
    InfoCard(const QString& caption, std::function<void(const QString&)> copy, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    AppIconAction* copyButton() const { return m_copy; }

private:
    QString m_caption;
    AppLabel* m_value;
    AppIconAction* m_copy;
};

// A centred failure: the title, the error text and "Повторить".
class CollaborationErrorState : public QWidget {
    Q_OBJECT
public:
    CollaborationErrorState(const QString& title, std::function<void()> retry, QWidget* parent = nullptr);

    void setError(const QString& text);
    QString error() const;
    QPushButton* retryButton() const { return m_retry; }

private:
    AppLabel* m_text;
    QPushButton* m_retry;
};

} // namespace velmora
