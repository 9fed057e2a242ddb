/*
 * Builds the widgets that show a request's progress and outcome from plain values. Each builder
 * reads its argument once and returns a finished tree without a parent, so the caller has to place
 * it in a layout or delete it, and has to build it again when the values change. Inside a tree the
 * parts are parented to its box, row or panel and go with it. Object names mark the parts for
 * lookup, and accessible names repeat in one string what is spread over several labels.
 */
#include "components/request_runner/runner_parts.h"

#include "components/request_runner/runner_chips.h"
#include "theme/theme_context.h"
#include "theme/theme_fonts.h"
#include "widgets/app_label.h"
#include "widgets/app_painted.h"
#include "widgets/app_progress_ring.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The thin line that joins a stage's marker to the next row.
class StageLine : public QWidget {
public:
    // The width equals the 20 px of the markers above, so the 2 px line drawn in the middle runs
    // through their centres.
    explicit StageLine(QWidget* parent) : QWidget(parent) {
        setFixedWidth(20);
        setMinimumHeight(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Two pixels stay free at the top and bottom, so the line does not touch the markers; at
        // the minimum height of 8 it is still 4 px long.
        p.fillRect(QRectF(width() / 2.0 - 1, 2, 2, height() - 4), AppThemeContext::appBorder());
    }
};

// Returns the same label so that the call can wrap an argument of addWidget. The focus policy is
// set after the interaction flags because setting those flags can change the label's focus policy.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

// Lays out one stage as a marker column beside a text column. The accessible name grows along with
// the labels: a waiting stage with a time of 42 and the detail "HTTP/2" reads "Ожидаем ответ, 42
// мс, HTTP/2".
QWidget* stageRow(const RunnerStages& stages, RequestStage stage, bool last, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("stageRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* marker = new QVBoxLayout();
    marker->setSpacing(0);
    // The check mark means only that the stage is not the current one. When current is not among
    // the listed stages, no row has a spinner.
    if (stages.current == stage) {
        auto* ring = new AppProgressRing(row, 20);
        ring->setColor(AppThemeContext::appAccent());
        ring->setObjectName(QStringLiteral("stageSpinner"));
        marker->addWidget(ring, 0, Qt::AlignHCenter);
    } else {
        marker->addWidget(new IconMark(AppIcons::checkCircle, 20, &AppThemeContext::appSuccess, row), 0,
                          Qt::AlignHCenter);
    }
    if (!last) {
        // The stretch makes the line fill whatever height the texts give the row, so a detail that
        // wraps to several lines lengthens it too.
        marker->addWidget(new StageLine(row), 1, Qt::AlignHCenter);
    } else {
        // Takes the place of the line and keeps the last marker at the top of its row.
        marker->addStretch(1);
    }
    layout->addLayout(marker);

    auto* texts = new QVBoxLayout();
    // The gap between rows lies inside the row, under the texts, because the line can only be
    // drawn within its own row. Spacing between the rows would break the line into pieces.
    texts->setContentsMargins(0, 0, 0, last ? 0 : 14);
    texts->setSpacing(3);
    auto* head = new QHBoxLayout();
    auto* label = new AppLabel(requestStageLabel(stage), AppFonts::text(13.5, QFont::DemiBold),
                               &AppThemeContext::appTextPrimary, row);
    label->setObjectName(QStringLiteral("stageLabel"));
    head->addWidget(label, 1);
    QString accessible = requestStageLabel(stage);
    // A stage without a recorded time gets neither the label nor the part in the accessible name;
    // a recorded time of 0 is shown as "0 мс".
    if (const auto time = stages.times.find(stage); time != stages.times.end()) {
        const QString text = QString::number(time->second) + QStringLiteral(" мс");
        auto* ms = new AppLabel(text, AppFonts::code(11.5), &AppThemeContext::appTextMuted, row);
        ms->setObjectName(QStringLiteral("stageTime"));
        head->addWidget(ms);
        accessible += QStringLiteral(", ") + text;
    }
    texts->addLayout(head);
    if (const auto detail = stages.details.find(stage);
        detail != stages.details.end() && !detail->second.isEmpty()) {
        auto* text = new AppLabel(detail->second, AppFonts::code(11.5), &AppThemeContext::appTextMuted, row);
        text->setObjectName(QStringLiteral("stageDetail"));
        text->setElided(false);
        texts->addWidget(text);
        accessible += QStringLiteral(", ") + detail->second;
    }
    layout->addLayout(texts, 1);
    row->setAccessibleName(accessible);
    return row;
}

} // namespace

// Has no default case, so a compiler that checks switches can point out a new stage that lacks a
// label. The failed stage leaves the switch and shares the last return, which also answers for a
// value outside the enumeration.
QString requestStageLabel(RequestStage stage) {
    switch (stage) {
    case RequestStage::resolving:
        return QStringLiteral("Разрешаем адрес сервера");
    case RequestStage::connecting:
        return QStringLiteral("Устанавливаем соединение");
    case RequestStage::handshake:
        return QStringLiteral("TLS-рукопожатие");
    case RequestStage::sending:
        return QStringLiteral("Отправляем данные");
    case RequestStage::waiting:
        return QStringLiteral("Ожидаем ответ");
    case RequestStage::done:
        return QStringLiteral("Готово");
    case RequestStage::failed:
        break;
    }
    return QStringLiteral("Ошибка");
}

// Rows follow the order of stages.seen. With nothing seen yet, only the title is shown.
QWidget* buildStageList(const RunnerStages& stages) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("stageList"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new AppLabel(QStringLiteral("Обмен с сервером"), AppFonts::text(14, QFont::DemiBold),
                                   &AppThemeContext::appTextPrimary, box));
    auto* rows = new QVBoxLayout();
    // Must stay 0 so that each row's line reaches the next marker.
    rows->setSpacing(0);
    for (qsizetype i = 0; i < stages.seen.size(); ++i) {
        rows->addWidget(stageRow(stages, stages.seen[i], i + 1 == stages.seen.size(), box));
    }
    column->addLayout(rows);
    column->addStretch(1);
    return box;
}

// Shows the error text as it is given, in full and selectable, so that it can be copied.
QWidget* buildErrorPanel(const QString& error) {
    auto* panel = new AppTintPanel(
        [] {
            // The fill is computed from the theme's danger colour on each call, at an alpha of 22
            // out of 255, so text on it stays readable.
            QColor fill = AppThemeContext::appDanger();
            fill.setAlpha(22);
            return fill;
        },
        &AppThemeContext::appDanger, 12);
    panel->setObjectName(QStringLiteral("errorPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new IconMark(AppIcons::errorOutline, 20, &AppThemeContext::appDanger, panel));
    head->addWidget(new AppLabel(QStringLiteral("Не удалось выполнить запрос"),
                                 AppFonts::text(14, QFont::DemiBold), &AppThemeContext::appDanger, panel),
                    1);
    column->addLayout(head);
    auto* text = new AppLabel(error, AppFonts::code(12.5), &AppThemeContext::appTextPrimary, panel);
    text->setObjectName(QStringLiteral("errorText"));
    text->setElided(false);
    text->setAccessibleName(error);
    column->addWidget(selectable(text));
    return panel;
}

// Puts names in a fixed column and lets values take the remaining width. An empty map gives an
// empty box, without any text to say so.
QWidget* buildHeadersView(const OrderedStringMap& headers) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("headersView"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 220);
    // Sorts a copy, so the caller's map keeps its order. Because the sort is stable, entries that
    // compare equal stay in the order in which the map lists them.
    QList<OrderedStringMap::Entry> sorted = headers.entries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int row = 0;
    for (const auto& [name, value] : sorted) {
        auto* key =
            new AppLabel(name, AppFonts::code(12, QFont::DemiBold), &AppThemeContext::appTextPrimary, box);
        key->setObjectName(QStringLiteral("headerName"));
        // Matches the minimum width of column 0, so a long name cannot widen the column and all
        // values start at the same place.
        key->setFixedWidth(220);
        auto* text = new AppLabel(value, AppFonts::code(12), &AppThemeContext::appTextSecondary, box);
        text->setObjectName(QStringLiteral("headerValue"));
        text->setElided(false);
        // A value read out alone would not tell which header it belongs to.
        text->setAccessibleName(name + QStringLiteral(": ") + value);
        grid->addWidget(key, row, 0, Qt::AlignTop);
        grid->addWidget(selectable(text), row, 1, Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Shows the title even for an empty list, so a caller that wants nothing shown for no files has to
// check first.
QWidget* buildLocalFilesList(const QList<RequestLocalFile>& files) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("payloadFiles"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new AppLabel(QStringLiteral("Файлы, которые будут отправлены"),
                               AppFonts::text(13, QFont::DemiBold), &AppThemeContext::appTextPrimary, box);
    column->addWidget(title);
    for (const RequestLocalFile& file : files) {
        // The test is whether a size is present, not whether it is above zero: an empty file still
        // shows its size, and only a file without one is reported as left out.
        const QString size = file.size ? RequestRunResult::sizeLabel(*file.size)
                                       : QStringLiteral("не найден, не будет отправлен");
        // An empty field name means that the file is itself the request body rather than a field
        // of a form.
        const QString field = file.fieldName.isEmpty() ? QStringLiteral("тело запроса")
                                                       : QStringLiteral("поле ") + file.fieldName;
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        auto* path = new AppLabel(file.path, AppFonts::code(12), &AppThemeContext::appTextPrimary, box);
        path->setObjectName(QStringLiteral("payloadFilePath"));
        path->setElided(false);
        // Carries the field and size as well, so the path is announced together with what happens
        // to the file.
        path->setAccessibleName(file.path + QStringLiteral(", ") + field + QStringLiteral(", ") + size);
        auto* meta =
            new AppLabel(field + QStringLiteral(" · ") + size, AppFonts::text(12),
                         file.size ? &AppThemeContext::appTextMuted : &AppThemeContext::appWarning, box);
        meta->setObjectName(QStringLiteral("payloadFileMeta"));
        row->addWidget(selectable(path), 1);
        row->addWidget(meta, 0, Qt::AlignTop);
        column->addLayout(row);
    }
    return box;
}

} // namespace velmora
