#pragma once
// The console's JSON tree view in a scrolling box of its own: folding by click, "Свернуть всё",
// copying, selecting text by hand, and scrolling by wheel and keys; from the keyboard Space folds
// or unfolds all.

#include "widgets/json_tree_view.h"

#include <QAbstractScrollArea>

#include <memory>

namespace velmora {

class JsonTreeBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit JsonTreeBox(JsonTreeView::Params params, QWidget* parent = nullptr);

    JsonTreeView& tree() const { return *m_tree; }

signals:
    void copied();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Space folds or unfolds everything; the copy shortcut copies the selected text, or the JSON
    // when nothing is selected.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void copy();
    void copySelection();
    QRectF treeRect() const;

    std::unique_ptr<JsonTreeView> m_tree;
    bool m_selecting = false;
};

} // namespace velmora
