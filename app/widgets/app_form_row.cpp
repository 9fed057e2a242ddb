/*
 * Lays out a set of widgets as one row or as one column, depending on the width at hand. The
 * widget only installs the private layout and sets its size policy; the layout holds the fields,
 * their shares, the gap and the breakpoint, fixed at construction. Both measuring and placing go
 * through arrange: heightForWidth runs it dry, setGeometry runs it with apply set, so the height
 * promised to the parent layout and the final positions come from the same arithmetic.
 */
#include "widgets/app_form_row.h"

#include <QLayout>

namespace velmora {

namespace {

class FormRowLayout : public QLayout {
public:
    // The fields become children of the widget this layout is installed on. A share below 1 counts
    // as 1, so the sum that arrange divides by is above zero whenever there is a field.
    FormRowLayout(QWidget* parent, QList<AppFormField> fields, int spacing, int breakpoint)
        : QLayout(parent), m_gap(spacing), m_breakpoint(breakpoint) {
        setContentsMargins(0, 0, 0, 0);
        for (const auto& field : fields) {
            addChildWidget(field.view);
            m_items.append({new QWidgetItem(field.view), std::max(1, field.flex)});
        }
    }
    // QLayout leaves its items to the subclass. Deleting a QWidgetItem doesn't delete its widget,
    // which stays with its parent.
    ~FormRowLayout() override {
        for (auto& e : m_items) {
            delete e.item;
        }
    }

    bool sideBySideAt(int width) const { return width >= m_breakpoint; }

    void addItem(QLayoutItem*) override {}
    int count() const override { return static_cast<int>(m_items.size()); }
    // Qt walks a layout until this returns null, so an index out of range must give null.
    QLayoutItem* itemAt(int i) const override {
        return i >= 0 && i < m_items.size() ? m_items[i].item : nullptr;
    }
    QLayoutItem* takeAt(int) override { return nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        int width = 0;
        for (const auto& e : m_items) {
            width += e.item->sizeHint().width();
        }
        width += std::max<int>(0, static_cast<int>(m_items.size()) - 1) * m_gap;
        // The preferred width is at least the breakpoint, so the height hint is measured for the
        // side-by-side form.
        width = std::max(width, m_breakpoint);
        return QSize(width, heightForWidth(width));
    }
    QSize minimumSize() const override {
        int width = 0;
        for (const auto& e : m_items) {
            // The widest single field, not the sum: a larger minimum could keep the row from
            // shrinking below the breakpoint, where it stacks.
            width = std::max(width, e.item->minimumSize().width());
        }
        return QSize(width, 0);
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static int heightOf(QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    int arrange(const QRect& rect, bool apply) const {
        if (m_items.isEmpty()) {
            return 0;
        }
        if (sideBySideAt(rect.width())) {
            int total = 0;
            for (const auto& e : m_items) {
                total += e.flex;
            }
            const int free = rect.width() - m_gap * (static_cast<int>(m_items.size()) - 1);
            int x = rect.x();
            int used = 0;
            int height = 0;
            for (int i = 0; i < m_items.size(); ++i) {
                // Each right edge comes from the running sum of shares, so rounding errors don't
                // add up. With width 600, gap 12 and shares 1 and 2, free is 588: the first field
                // spans 0 to 196, the second 208 to 600.
                used += m_items[i].flex;
                // The last field takes what rounding left over.
                const int right = rect.x() + free * used / total + m_gap * i;
                const int w = right - x;
                // Each field keeps its own height and sits at the top; the row is as high as the
                // tallest.
                const int h = heightOf(m_items[i].item, w);
                if (apply) {
                    m_items[i].item->setGeometry(QRect(x, rect.y(), w, h));
                }
                height = std::max(height, h);
                x = right + m_gap;
            }
            return height;
        }
        int y = rect.y();
        for (const auto& e : m_items) {
            const int h = heightOf(e.item, rect.width());
            if (apply) {
                e.item->setGeometry(QRect(rect.x(), y, rect.width(), h));
            }
            y += h + m_gap;
        }
        // The loop adds a gap after the last field too, so one is taken off: heights 40 and 60
        // with gap 12 give 112.
        return y - m_gap - rect.y();
    }

    struct Entry {
        QLayoutItem* item;
        int flex;
    };
    QList<Entry> m_items;
    int m_gap;
    int m_breakpoint;
};

} // namespace

AppFormRow::AppFormRow(QList<AppFormField> fields, int spacing, int breakpoint, QWidget* parent)
    : QWidget(parent), m_breakpoint(breakpoint) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Given a widget as parent, QLayout installs itself there and is owned by it. isSideBySide
    // casts layout() back to this type, so no other layout may be set.
    new FormRowLayout(this, std::move(fields), spacing, breakpoint);
}

bool AppFormRow::isSideBySide() const {
    return static_cast<const FormRowLayout*>(layout())->sideBySideAt(width());
}

} // namespace velmora
