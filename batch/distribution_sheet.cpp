#include "batch/distribution_sheet.h"

#include "batch/xlsx_cell_text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace limu {

namespace {

constexpr lxw_color_t CategoryColour = 0x4472C4;
constexpr lxw_color_t ReasonColour = 0xA5A5A5;

struct Formats {
    lxw_format* header;
    lxw_format* share;
    lxw_format* totalLabel;
    lxw_format* total;
    lxw_format* totalShare;
};

Formats MakeFormats(lxw_workbook* workbook) {
    Formats formats{};
    formats.header = workbook_add_format(workbook);
    format_set_bold(formats.header);
    format_set_bottom(formats.header, LXW_BORDER_THIN);
    formats.share = workbook_add_format(workbook);
    format_set_num_format(formats.share, "0.0%");
    formats.totalLabel = workbook_add_format(workbook);
    format_set_bold(formats.totalLabel);
    format_set_top(formats.totalLabel, LXW_BORDER_THIN);
    formats.total = workbook_add_format(workbook);
    format_set_bold(formats.total);
    format_set_top(formats.total, LXW_BORDER_THIN);
    formats.totalShare = workbook_add_format(workbook);
    format_set_bold(formats.totalShare);
    format_set_top(formats.totalShare, LXW_BORDER_THIN);
    format_set_num_format(formats.totalShare, "0.0%");
    return formats;
}

// Writes cells one after another and keeps the first failure.
class SheetWriter {
public:
    SheetWriter(lxw_worksheet* sheet, const Formats& formats)
        : sheet_(sheet)
        , formats_(formats) {}

    void text(lxw_row_t row, lxw_col_t column, const QString& text, lxw_format* format) {
        const XlsxCell cell = XlsxCellText(text);
        keep(worksheet_write_string(sheet_, row, column, cell.text.toUtf8().constData(), format));
    }
    void number(lxw_row_t row, lxw_col_t column, double value, lxw_format* format) {
        keep(worksheet_write_number(sheet_, row, column, value, format));
    }

    // A block of groups under its header, closed by the total; the row after the total.
    lxw_row_t block(lxw_row_t row, const QString& heading, const QList<CategoryGroup>& groups,
                    int counted) {
        text(row, 0, heading, formats_.header);
        text(row, 1, QStringLiteral("数量"), formats_.header);
        text(row, 2, QStringLiteral("占比"), formats_.header);
        for (const CategoryGroup& group : groups) {
            ++row;
            text(row, 0, GroupLabel(group), nullptr);
            number(row, 1, group.count(), nullptr);
            number(row, 2, group.share, formats_.share);
        }
        ++row;
        text(row, 0, QStringLiteral("合计"), formats_.totalLabel);
        number(row, 1, counted, formats_.total);
        number(row, 2, counted > 0 ? 1 : 0, formats_.totalShare);
        return row + 1;
    }

    lxw_error failure = LXW_NO_ERROR;

private:
    void keep(lxw_error error) {
        if (failure == LXW_NO_ERROR)
            failure = error;
    }

    lxw_worksheet* sheet_;
    Formats formats_;
};

lxw_error AddChart(lxw_workbook* workbook, lxw_worksheet* sheet, const QByteArray& sheetName,
                   const QList<CategoryGroup>& groups, int counted) {
    lxw_chart* chart = workbook_add_chart(workbook, LXW_CHART_BAR);
    if (!chart)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const QByteArray title = QStringLiteral("一级类目分布（共 %1 条结果）").arg(counted).toUtf8();
    chart_title_set_name(chart, title.constData());
    chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
    chart_set_series_gap(chart, 50);
    // In a bar chart the category axis is the upright one, y. It draws its first category at
    // the bottom; the sheet's largest comes first, so it runs the other way, with the counts'
    // axis kept at the foot of the chart.
    chart_axis_set_reverse(chart->y_axis);
    chart_axis_set_crossing_max(chart->y_axis);
    chart_axis_set_min(chart->x_axis, 0);
    chart_axis_set_major_unit(chart->x_axis, 1 + counted / 10);

    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    if (!series)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    const auto last = static_cast<lxw_row_t>(groups.size());
    chart_series_set_categories(series, sheetName.constData(), 1, 0, last, 0);
    chart_series_set_values(series, sheetName.constData(), 1, 1, last, 1);
    chart_series_set_name(series, "数量");
    chart_series_set_labels(series);

    // One colour a point: categories in blue, the reasons in grey as in the window.
    lxw_chart_fill categoryFill{CategoryColour, 0, 0};
    lxw_chart_fill reasonFill{ReasonColour, 0, 0};
    lxw_chart_point categoryPoint{nullptr, &categoryFill, nullptr};
    lxw_chart_point reasonPoint{nullptr, &reasonFill, nullptr};
    std::vector<lxw_chart_point*> points;
    for (const CategoryGroup& group : groups)
        points.push_back(group.kind == CategoryGroup::Kind::Reason ? &reasonPoint : &categoryPoint);
    points.push_back(nullptr);
    if (const lxw_error error = chart_series_set_points(series, points.data()))
        return error;

    lxw_chart_options options{};
    options.x_offset = 10;
    options.y_offset = 10;
    options.x_scale = 1.6;
    // Tall enough for a readable line a group.
    options.y_scale = std::max(1.0, (22.0 * double(groups.size()) + 90) / 288);
    return worksheet_insert_chart_opt(sheet, 0, 4, chart, &options);
}

} // namespace

QString DistributionSheetName() {
    return QStringLiteral("类目分布");
}

lxw_error AddDistributionSheet(lxw_workbook* workbook, const CategoryDistribution& distribution) {
    const QByteArray name = DistributionSheetName().toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.constData());
    if (!sheet)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    worksheet_set_column(sheet, 0, 0, 40, nullptr);
    worksheet_set_column(sheet, 1, 2, 9, nullptr);

    const Formats formats = MakeFormats(workbook);
    SheetWriter writer(sheet, formats);
    const QList<CategoryGroup> topLevels = distribution.topLevels + distribution.reasons;
    lxw_row_t row = writer.block(0, QStringLiteral("一级类目"), topLevels, distribution.counted);
    writer.block(row + 1, QStringLiteral("完整类目"), distribution.paths + distribution.reasons,
                 distribution.counted);
    if (writer.failure == LXW_NO_ERROR && !topLevels.isEmpty())
        return AddChart(workbook, sheet, name, topLevels, distribution.counted);
    return writer.failure;
}

} // namespace limu
