// makeimages: draws the program's pictures into the app folder of the source tree.
//
//   makeimages APP_DIR
//
// writes APP_DIR/images/logo.png (the word mark), APP_DIR/images/cvreport.png and
// APP_DIR/icons/cvreport-{16,32,48}.png (the program picture). The pictures are drawn on the
// pixel grid, one layout per size, so that even the 16 pixel icon stays sharp; the scalable
// icon app/icons/cvreport.svg follows the 48 pixel layout.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QString>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Colours

const QColor ink(0x24, 0x34, 0x48);    // word mark letters
const QColor accent(0xe5, 0x7a, 0x1e); // the "o" of the word mark
const QColor pageFill(0xff, 0xff, 0xff);
const QColor pageEdge(0x5d, 0x6b, 0x7b);
const QColor foldFill(0xd9, 0xe0, 0xe8);
const QColor headerFill(0xcf, 0xdf, 0xef);
const QColor gridLine(0xc3, 0xcc, 0xd6);
const QColor titleLine(0x9a, 0xa6, 0xb3);
const std::array<QColor, 4> barColours = {QColor(0x2f, 0x7f, 0xd1), QColor(0x35, 0xa8, 0x53),
                                          QColor(0xf0, 0xa0, 0x1c), QColor(0xd9, 0x45, 0x3a)};

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Word mark: "corvane" in a bold pixel face, nine rows high: two pixel stems, one pixel bars
// and clipped corners for the curves.

using Glyph = std::vector<const char *>;

const Glyph glyphC = {".####.", "##..##", "##....", "##....", "##....",
                      "##....", "##....", "##..##", ".####."};
const Glyph glyphO = {".####.", "##..##", "##..##", "##..##", "##..##",
                      "##..##", "##..##", "##..##", ".####."};
const Glyph glyphR = {"##.##", "####.", "###..", "##...", "##...",
                      "##...", "##...", "##...", "##..."};
const Glyph glyphV = {"##..##", "##..##", "##..##", "##..##", "##..##",
                      "##..##", ".#..#.", ".####.", "..##.."};
const Glyph glyphA = {".####.", "....##", "....##", ".#####", "##..##",
                      "##..##", "##..##", "##..##", ".#####"};
const Glyph glyphN = {"#####.", "##..##", "##..##", "##..##", "##..##",
                      "##..##", "##..##", "##..##", "##..##"};
const Glyph glyphE = {".####.", "##..##", "##..##", "######", "##....",
                      "##....", "##....", "##..##", ".####."};

// Draws one glyph ('#' marks a pixel) with its top left corner at (left, top); returns its
// width.
int drawGlyph(QImage &image, const Glyph &glyph, int left, int top, const QColor &colour)
{
    for (int row = 0; row < int(glyph.size()); ++row) {
        for (int column = 0; glyph[std::size_t(row)][column] != '\0'; ++column) {
            const char cell = glyph[std::size_t(row)][column];
            if (cell == '.')
                continue;
            image.setPixelColor(left + column, top + row, colour);
        }
    }
    return int(std::strlen(glyph[0]));
}

QImage drawWordMark()
{
    QImage image = transparentImage(47, 13);
    const std::array<const Glyph *, 7> word = {&glyphC, &glyphO, &glyphR, &glyphV,
                                               &glyphA, &glyphN, &glyphE};
    int left = 0;
    for (const Glyph *glyph : word) {
        const QColor &colour = glyph == &glyphO ? accent : ink;
        left += drawGlyph(image, *glyph, left, 2, colour) + 1;
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Program picture: a spreadsheet page with a folded corner and a bar chart on its grid.

// Pixel positions of one size of the picture. Rectangles are inclusive pixel ranges; the grid
// lines start from the page's left edge and end on its bottom edge, so every cell is whole.
struct SheetLayout
{
    int size;
    QRect page;     // the page's edge pixels included
    int fold;       // side of the folded corner
    QRect title;    // a line of heading text above the grid
    int gridTop;    // the first horizontal grid line
    int rowStep;    // distance between horizontal grid lines
    int columnStep; // distance between vertical grid lines
    int barWidth;
    int firstBar;                  // left edge of the first bar
    std::array<int, 4> barHeights; // one bar per data column, standing on the bottom edge
};

QRect pixels(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Size, page, fold, title, grid top, row step, column step, bar width, first bar, bar heights.
// The two small sizes have room for three data columns only.
const std::array<SheetLayout, 3> layouts = {{
    {16, pixels(2, 0, 14, 14), 4, pixels(4, 2, 8, 2), 5, 3, 3, 2, 6, {3, 6, 4, 0}},
    {32, pixels(3, 1, 27, 30), 7, pixels(6, 4, 15, 5), 10, 4, 6, 3, 11, {7, 14, 10, 0}},
    {48, pixels(6, 2, 41, 45), 10, pixels(10, 6, 24, 8), 15, 6, 7, 4, 15, {9, 17, 12, 22}},
}};

// The page outline with its top right corner cut off for the fold.
QPolygon pageOutline(const SheetLayout &layout)
{
    const QRect &page = layout.page;
    return QPolygon({page.topLeft(), QPoint(page.right() - layout.fold, page.top()),
                     QPoint(page.right(), page.top() + layout.fold), page.bottomRight(),
                     page.bottomLeft()});
}

void drawPage(QPainter &painter, const SheetLayout &layout)
{
    // A faint shadow to the lower right lifts the page off light and dark backgrounds alike.
    painter.setPen(QColor(0, 0, 0, 60));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(pageOutline(layout).translated(1, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(pageFill);
    painter.drawPolygon(pageOutline(layout));
    painter.fillRect(layout.title, titleLine);
}

// The header row along the top of the grid and the header column down its left side, then the
// cell lines.
void drawGrid(QPainter &painter, const SheetLayout &layout)
{
    const QRect &page = layout.page;
    const int top = layout.gridTop;
    painter.fillRect(
        QRect(QPoint(page.left() + 1, top + 1), QPoint(page.right() - 1, top + layout.rowStep - 1)),
        headerFill);
    painter.fillRect(QRect(QPoint(page.left() + 1, top + layout.rowStep + 1),
                           QPoint(page.left() + layout.columnStep - 1, page.bottom() - 1)),
                     headerFill);
    painter.setPen(gridLine);
    for (int y = top; y < page.bottom(); y += layout.rowStep)
        painter.drawLine(page.left(), y, page.right(), y);
    for (int x = page.left() + layout.columnStep; x < page.right(); x += layout.columnStep)
        painter.drawLine(x, top, x, page.bottom());
}

void drawChart(QPainter &painter, const SheetLayout &layout)
{
    const int baseline = layout.page.bottom() - 1;
    for (std::size_t bar = 0; bar < layout.barHeights.size(); ++bar) {
        const int height = layout.barHeights[bar];
        const int left = layout.firstBar + int(bar) * layout.columnStep;
        if (height > 0)
            painter.fillRect(QRect(left, baseline - height + 1, layout.barWidth, height),
                             barColours[bar]);
    }
}

// The page edge and the folded-over corner, drawn last so that nothing covers them.
void drawEdges(QPainter &painter, const SheetLayout &layout)
{
    const QRect &page = layout.page;
    const QPoint foldStart(page.right() - layout.fold, page.top());
    const QPoint foldEnd(page.right(), page.top() + layout.fold);
    const QPoint foldCorner(foldStart.x(), foldEnd.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(foldFill);
    painter.drawPolygon(QPolygon({foldStart, foldCorner, foldEnd}));
    painter.setPen(pageEdge);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(pageOutline(layout));
    painter.drawLine(foldStart, foldCorner);
    painter.drawLine(foldCorner, foldEnd);
}

QImage drawProgramPicture(const SheetLayout &layout)
{
    QImage image = transparentImage(layout.size, layout.size);
    QPainter painter(&image);
    drawPage(painter, layout);
    drawGrid(painter, layout);
    drawChart(painter, layout);
    drawEdges(painter, layout);
    return image;
}

bool save(const QImage &image, const QString &path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: makeimages APP_DIR\n", stderr);
        return 2;
    }
    const QDir app(QString::fromLocal8Bit(argv[1]));
    if (!app.mkpath(QStringLiteral("images")) || !app.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "makeimages: cannot create folders in %s\n", argv[1]);
        return 1;
    }
    bool ok = save(drawWordMark(), app.filePath(QStringLiteral("images/logo.png")));
    for (const SheetLayout &layout : layouts) {
        const QImage picture = drawProgramPicture(layout);
        ok = save(picture, app.filePath(QStringLiteral("icons/cvreport-%1.png").arg(layout.size)))
             && ok;
        if (layout.size == 48)
            ok = save(picture, app.filePath(QStringLiteral("images/cvreport.png"))) && ok;
    }
    return ok ? 0 : 1;
}
