#pragma once
// The rows of the builder's sidebar and workspace as a test reaches them: a row of one of its
// lists (projects, a collection's requests) or a collection tile, found by its title, tapped and
// its menu opened with the mouse as a user does.

#include "components/api_docs/api_docs_item_list.h"
#include "widgets/app_item_tile.h"
#include "widgets/app_label.h"

#include <QTest>

namespace velmora::test {

struct BuilderRow {
    AppItemTile* tile = nullptr;
    ApiDocsItemList* list = nullptr;
    int row = -1;

    explicit operator bool() const { return tile || (list && row >= 0); }
    QModelIndex index() const { return list->listModel()->index(row); }
    QString title() const { return tile ? tile->titleLabel()->text() : index().data().toString(); }
    QString subtitle() const {
        return tile ? tile->subtitleLabel()->text()
                    : index().data(ApiDocsItemListModel::SubtitleRole).toString();
    }
    bool isSelected() const {
        return tile ? tile->isSelected() : index().data(ApiDocsItemListModel::SelectedRole).toBool();
    }
};

// The shown rows of the list or the tiles of that object name, in order.
inline QList<BuilderRow> builderRows(const QWidget* screen, const char* name) {
    QList<BuilderRow> out;
    for (ApiDocsItemList* list : screen->findChildren<ApiDocsItemList*>(QString::fromLatin1(name))) {
        if (list->isVisibleTo(screen)) {
            for (int r = 0; r < list->listModel()->rowCount(); ++r) {
                out.append({nullptr, list, r});
            }
        }
    }
    for (AppItemTile* t : screen->findChildren<AppItemTile*>(QString::fromLatin1(name))) {
        if (t->isVisibleTo(screen)) {
            out.append({t});
        }
    }
    return out;
}

inline BuilderRow builderRow(const QWidget* screen, const char* name, const QString& title) {
    for (const BuilderRow& r : builderRows(screen, name)) {
        if (r.title() == title) {
            return r;
        }
    }
    return {};
}

// A click on the row's middle; on its menu button.
inline void clickRow(const BuilderRow& r) {
    if (r.tile) {
        QTest::mouseClick(r.tile, Qt::LeftButton, {}, r.tile->rect().center());
        return;
    }
    r.list->scrollTo(r.index());
    QTest::mouseClick(r.list->viewport(), Qt::LeftButton, {}, r.list->visualRect(r.index()).center());
}

inline void clickRowMenu(const BuilderRow& r) {
    if (r.tile) {
        r.tile->menu()->click();
        return;
    }
    r.list->scrollTo(r.index());
    QTest::mouseClick(r.list->viewport(), Qt::LeftButton, {}, r.list->menuButtonRect(r.row).center());
}

} // namespace velmora::test
