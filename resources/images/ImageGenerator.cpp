// Draws every picture of the user interface into PNG files named after their
// image numbers, and writes the resource list that compiles them in.
//
//   quorvix_imagegen <output folder>
//   quorvix_imagegen --icon <output folder>
//
// The second form draws the program's icon, picture 100, as quorvix.svg and as
// quorvix-<size>.png at the sizes desktops look for.
//
// One style for all: flat shapes with a soft top-down gradient, rounded corners,
// a small palette, and light shadows. State strips hold their frames side by side
// (horizontal strips) or one under the other (vertical strips) in the order
// normal, hover, pressed, disabled, focused; their users cut them.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QSvgRenderer>
#include <QTextStream>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

namespace Palette {
// Base colours for the glyphs, badges and strips. Hover, pressed and disabled shades are not
// stored but derived from these by ForState, and SoftGradient derives the top and bottom of each
// fill from them.
const QColor Blue(0x2f, 0x7c, 0xf6);
const QColor Green(0x3d, 0xb8, 0x5c);
const QColor Orange(0xf5, 0x9e, 0x0b);
const QColor Red(0xe5, 0x48, 0x4d);
const QColor Grey(0x8a, 0x93, 0x9f);
const QColor Dark(0x33, 0x3a, 0x45);
const QColor Light(0xf3, 0xf5, 0xf8);
const QColor Purple(0x8b, 0x5c, 0xf6);
const QColor Teal(0x14, 0xb8, 0xa6);
} // namespace Palette

// Shapes DrawGlyph can draw. None draws nothing, which picture 1009 uses to get plain coloured
// discs.
enum class Glyph {
    None,
    Check,
    Cross,
    Info,
    Exclamation,
    Play,
    Pause,
    Stop,
    Record,
    Up,
    Down,
    Left,
    Right,
    More,
    Mic,
    Speaker,
    Note,
    Gear,
    Folder,
    Star,
    Smile,
    Phone,
    Download,
    Chat,
    Package,
    Tape,
    Book,
    Pin,
    Tick,
    Dot,
    Heart,
    Wave,
    Globe,
    Person,
    Bell,
    Plus,
    Minus
};

// Declared in the same order as kStateOrder, so frame i of a strip gets the state at position i,
// wrapping after five.
enum class State { Normal, Hover, Pressed, Disabled, Focused };

// Maps a base colour to its shade for a state. Focused and Normal both fall through to the
// unchanged colour; DrawBadge draws the focus ring separately.
QColor ForState(const QColor& colour, State state)
{
    switch (state) {
    case State::Hover:
        return colour.lighter(115);
    case State::Pressed:
        return colour.darker(120);
    case State::Disabled: {
        // Disabled drops the hue. qGray weighs red, green and blue as 11:16:5, so Blue
        // (47,124,246) gives 116, which lighter(130) raises to a grey of about 150.
        const int grey = qGray(colour.rgb());
        return QColor(grey, grey, grey).lighter(130);
    }
    default:
        return colour;
    }
}

// Runs top to bottom over the box, from 18% lighter at the top edge to 8% darker at the bottom, so
// every shape filled with it is lighter above.
QLinearGradient SoftGradient(const QRectF& box, const QColor& colour)
{
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, colour.lighter(118));
    gradient.setColorAt(1, colour.darker(108));
    return gradient;
}

// A glyph drawn in the given box with the given ink.
void DrawGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink)
{
    // Coordinates below are fractions of s measured from the centre, so a glyph stays square and
    // centred in a non-square box; at(0.5, 0) would be the right edge of that square.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // Stroke width scales with size but never falls below 1.2 px: a 16 px box gives 1.76, and an 8
    // px box would give 0.88, which is raised to 1.2.
    const qreal pen = std::max<qreal>(1.2, s * 0.11);
    // The save here and the restore at the end leave the caller's pen, brush and hints as they
    // were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen line(ink, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    auto at = [&](qreal x, qreal y) { return QPointF(c.x() + x * s, c.y() + y * s); };
    // Fills a path with the ink, then puts the stroke pen back, so a case can mix filled and
    // stroked parts in any order.
    auto fill = [&](const QPainterPath& path) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(path);
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
    };
    // Shared by the cases that build a single path; cases with several parts declare their own.
    QPainterPath path;
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Check:
        path.moveTo(at(-0.30, 0.02));
        path.lineTo(at(-0.08, 0.24));
        path.lineTo(at(0.32, -0.22));
        painter.drawPath(path);
        break;
    case Glyph::Cross:
        painter.drawLine(at(-0.24, -0.24), at(0.24, 0.24));
        painter.drawLine(at(-0.24, 0.24), at(0.24, -0.24));
        break;
    case Glyph::Plus:
        painter.drawLine(at(-0.26, 0), at(0.26, 0));
        painter.drawLine(at(0, -0.26), at(0, 0.26));
        break;
    case Glyph::Minus:
        painter.drawLine(at(-0.26, 0), at(0.26, 0));
        break;
    case Glyph::Info:
        painter.drawLine(at(0, -0.04), at(0, 0.28));
        path.addEllipse(at(0, -0.24), s * 0.075, s * 0.075);
        fill(path);
        break;
    case Glyph::Exclamation:
        painter.drawLine(at(0, -0.30), at(0, 0.08));
        path.addEllipse(at(0, 0.26), s * 0.075, s * 0.075);
        fill(path);
        break;
    case Glyph::Play:
        path.moveTo(at(-0.20, -0.28));
        path.lineTo(at(0.30, 0));
        path.lineTo(at(-0.20, 0.28));
        path.closeSubpath();
        fill(path);
        break;
    case Glyph::Pause:
        path.addRoundedRect(QRectF(at(-0.24, -0.26), at(-0.06, 0.26)), s * 0.04, s * 0.04);
        path.addRoundedRect(QRectF(at(0.06, -0.26), at(0.24, 0.26)), s * 0.04, s * 0.04);
        fill(path);
        break;
    case Glyph::Stop:
        path.addRoundedRect(QRectF(at(-0.24, -0.24), at(0.24, 0.24)), s * 0.06, s * 0.06);
        fill(path);
        break;
    case Glyph::Record:
    case Glyph::Dot:
        path.addEllipse(c, s * 0.26, s * 0.26);
        fill(path);
        break;
    case Glyph::Up:
    case Glyph::Down:
    case Glyph::Left:
    case Glyph::Right: {
        // One chevron pointing up; the other three directions are the same points turned about the
        // centre.
        QPolygonF arrow{at(-0.26, 0.12), at(0, -0.16), at(0.26, 0.12)};
        QTransform turn;
        turn.translate(c.x(), c.y());
        // In Qt's y-down coordinates rotate turns clockwise: 90 makes the chevron point right, 180
        // down and 270 left.
        turn.rotate(glyph == Glyph::Up ? 0 : glyph == Glyph::Down ? 180 : glyph == Glyph::Left ? 270 : 90);
        turn.translate(-c.x(), -c.y());
        painter.drawPolyline(turn.map(arrow));
        break;
    }
    case Glyph::More:
        // Three dots at -0.26, 0 and 0.26 of s, each filled separately.
        for (qreal x : {-0.26, 0.0, 0.26}) {
            QPainterPath dot;
            dot.addEllipse(at(x, 0), s * 0.08, s * 0.08);
            fill(dot);
        }
        break;
    case Glyph::Mic:
        painter.drawRoundedRect(QRectF(at(-0.12, -0.34), at(0.12, 0.08)), s * 0.12, s * 0.12);
        path.moveTo(at(-0.24, -0.04));
        path.cubicTo(at(-0.24, 0.26), at(0.24, 0.26), at(0.24, -0.04));
        painter.drawPath(path);
        painter.drawLine(at(0, 0.20), at(0, 0.34));
        break;
    case Glyph::Speaker: {
        QPainterPath body;
        body.moveTo(at(-0.34, -0.10));
        body.lineTo(at(-0.18, -0.10));
        body.lineTo(at(0.02, -0.28));
        body.lineTo(at(0.02, 0.28));
        body.lineTo(at(-0.18, 0.10));
        body.lineTo(at(-0.34, 0.10));
        body.closeSubpath();
        fill(body);
        // Arc angles are in sixteenths of a degree. Starting at -50 and spanning 100 gives a wave
        // centred on the right-hand side, and the second arc repeats it larger.
        painter.drawArc(QRectF(at(-0.12, -0.20), at(0.22, 0.20)), -50 * 16, 100 * 16);
        painter.drawArc(QRectF(at(-0.16, -0.34), at(0.36, 0.34)), -50 * 16, 100 * 16);
        break;
    }
    case Glyph::Note: {
        painter.drawLine(at(-0.06, 0.20), at(-0.06, -0.30));
        painter.drawLine(at(-0.06, -0.30), at(0.24, -0.20));
        painter.drawLine(at(0.24, -0.20), at(0.24, 0.12));
        QPainterPath heads;
        heads.addEllipse(at(-0.16, 0.22), s * 0.11, s * 0.085);
        heads.addEllipse(at(0.14, 0.14), s * 0.11, s * 0.085);
        fill(heads);
        break;
    }
    case Glyph::Gear: {
        QPainterPath teeth;
        // Eight tooth discs every 45 degrees on a radius of 0.30 s. Their union with the 0.27 s
        // body leaves bumps around the rim.
        for (int i = 0; i < 8; ++i) {
            const qreal angle = i * M_PI / 4;
            const QPointF p(c.x() + std::cos(angle) * s * 0.30, c.y() + std::sin(angle) * s * 0.30);
            teeth.addEllipse(p, s * 0.075, s * 0.075);
        }
        teeth.addEllipse(c, s * 0.27, s * 0.27);
        QPainterPath hole;
        hole.addEllipse(c, s * 0.10, s * 0.10);
        // simplified merges the overlapping circles into one outline before the hub hole is cut
        // out, so the hole stays transparent.
        fill(teeth.simplified().subtracted(hole));
        break;
    }
    case Glyph::Folder: {
        QPainterPath folder;
        folder.moveTo(at(-0.36, -0.22));
        folder.lineTo(at(-0.10, -0.22));
        folder.lineTo(at(-0.02, -0.12));
        folder.lineTo(at(0.36, -0.12));
        folder.lineTo(at(0.36, 0.26));
        folder.lineTo(at(-0.36, 0.26));
        folder.closeSubpath();
        fill(folder);
        break;
    }
    case Glyph::Star: {
        QPainterPath star;
        // Ten points alternate between outer radius 0.36 s on even i and inner 0.16 s on odd i.
        // They start straight up at -90 degrees and step 36 degrees, giving a five-pointed star.
        for (int i = 0; i < 10; ++i) {
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            const qreal radius = (i % 2 ? 0.16 : 0.36) * s;
            const QPointF p(c.x() + std::cos(angle) * radius, c.y() + std::sin(angle) * radius);
            // The first point starts the path; every later one extends it.
            i ? star.lineTo(p) : star.moveTo(p);
        }
        star.closeSubpath();
        fill(star);
        break;
    }
    case Glyph::Smile: {
        painter.drawEllipse(c, s * 0.32, s * 0.32);
        QPainterPath eyes;
        eyes.addEllipse(at(-0.11, -0.08), s * 0.045, s * 0.045);
        eyes.addEllipse(at(0.11, -0.08), s * 0.045, s * 0.045);
        fill(eyes);
        // Starting at 200 degrees and spanning 140, the arc ends at 340. It is centred on 270, the
        // bottom, so it draws a smile under the eyes.
        painter.drawArc(QRectF(at(-0.17, -0.10), at(0.17, 0.19)), 200 * 16, 140 * 16);
        break;
    }
    case Glyph::Phone: {
        QPainterPath handset;
        handset.moveTo(at(-0.30, -0.22));
        handset.cubicTo(at(-0.30, 0.14), at(-0.10, 0.32), at(0.24, 0.32));
        handset.lineTo(at(0.30, 0.18));
        handset.lineTo(at(0.12, 0.08));
        handset.lineTo(at(0.02, 0.16));
        handset.cubicTo(at(-0.08, 0.10), at(-0.14, 0.02), at(-0.16, -0.06));
        handset.lineTo(at(-0.06, -0.14));
        handset.lineTo(at(-0.16, -0.32));
        handset.closeSubpath();
        fill(handset);
        break;
    }
    case Glyph::Download:
        painter.drawLine(at(0, -0.32), at(0, 0.10));
        painter.drawPolyline(QPolygonF{at(-0.17, -0.06), at(0, 0.11), at(0.17, -0.06)});
        painter.drawLine(at(-0.28, 0.30), at(0.28, 0.30));
        break;
    case Glyph::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(-0.34, -0.28), at(0.34, 0.16)), s * 0.10, s * 0.10);
        QPainterPath tail;
        tail.moveTo(at(-0.14, 0.10));
        tail.lineTo(at(-0.20, 0.34));
        tail.lineTo(at(0.04, 0.12));
        tail.closeSubpath();
        // Bubble and tail are united into one path, so the overlap is filled once and the outline
        // has no seam.
        fill(bubble.united(tail));
        break;
    }
    case Glyph::Package: {
        painter.drawRoundedRect(QRectF(at(-0.30, -0.18), at(0.30, 0.30)), s * 0.05, s * 0.05);
        painter.drawLine(at(-0.34, -0.18), at(0.34, -0.18));
        painter.drawLine(at(0, -0.30), at(0, 0.30));
        painter.drawArc(QRectF(at(-0.18, -0.36), at(0.0, -0.18)), 0, 180 * 16);
        painter.drawArc(QRectF(at(0.0, -0.36), at(0.18, -0.18)), 0, 180 * 16);
        break;
    }
    case Glyph::Tape:
        painter.drawRoundedRect(QRectF(at(-0.36, -0.24), at(0.36, 0.24)), s * 0.06, s * 0.06);
        painter.drawEllipse(at(-0.15, -0.02), s * 0.08, s * 0.08);
        painter.drawEllipse(at(0.15, -0.02), s * 0.08, s * 0.08);
        painter.drawLine(at(-0.15, 0.10), at(0.15, 0.10));
        break;
    case Glyph::Book:
        painter.drawRoundedRect(QRectF(at(-0.28, -0.32), at(0.28, 0.32)), s * 0.05, s * 0.05);
        painter.drawLine(at(-0.12, -0.32), at(-0.12, 0.32));
        painter.drawLine(at(0.0, -0.14), at(0.18, -0.14));
        break;
    case Glyph::Pin: {
        QPainterPath pin;
        pin.addEllipse(at(0, -0.12), s * 0.22, s * 0.22);
        QPainterPath point;
        point.moveTo(at(-0.16, 0.0));
        point.lineTo(at(0, 0.36));
        point.lineTo(at(0.16, 0.0));
        point.closeSubpath();
        fill(pin.united(point));
        break;
    }
    case Glyph::Tick: {
        QPainterPath tick;
        tick.moveTo(at(-0.40, 0.30));
        tick.lineTo(at(0, -0.34));
        tick.lineTo(at(0.40, 0.30));
        tick.closeSubpath();
        fill(tick);
        break;
    }
    case Glyph::Heart: {
        QPainterPath heart;
        heart.moveTo(at(0, 0.30));
        heart.cubicTo(at(-0.46, 0.0), at(-0.24, -0.40), at(0, -0.14));
        heart.cubicTo(at(0.24, -0.40), at(0.46, 0.0), at(0, 0.30));
        fill(heart);
        break;
    }
    case Glyph::Wave: {
        // Six bars at x from -0.30 to 0.30 in steps of 0.12, each symmetric about the centre line
        // and drawn to these half-heights.
        const qreal heights[] = {0.12, 0.26, 0.36, 0.20, 0.30, 0.14};
        for (int i = 0; i < 6; ++i) {
            const qreal x = -0.30 + i * 0.12;
            painter.drawLine(at(x, -heights[i]), at(x, heights[i]));
        }
        break;
    }
    case Glyph::Globe:
        painter.drawEllipse(c, s * 0.32, s * 0.32);
        // A narrower ellipse of the same height draws the meridian.
        painter.drawEllipse(c, s * 0.13, s * 0.32);
        painter.drawLine(at(-0.32, 0), at(0.32, 0));
        break;
    case Glyph::Person: {
        QPainterPath person;
        person.addEllipse(at(0, -0.16), s * 0.14, s * 0.14);
        person.moveTo(at(-0.30, 0.34));
        person.cubicTo(at(-0.30, 0.02), at(0.30, 0.02), at(0.30, 0.34));
        // The head circle and the shoulder curve are separate subpaths of one path and are filled
        // together.
        person.closeSubpath();
        fill(person);
        break;
    }
    case Glyph::Bell: {
        QPainterPath bell;
        bell.moveTo(at(-0.26, 0.18));
        bell.cubicTo(at(-0.18, 0.06), at(-0.24, -0.30), at(0, -0.30));
        bell.cubicTo(at(0.24, -0.30), at(0.18, 0.06), at(0.26, 0.18));
        bell.closeSubpath();
        // The clapper is a separate subpath under the bell's rim.
        bell.addEllipse(at(0, 0.27), s * 0.07, s * 0.07);
        fill(bell);
        break;
    }
    }
    painter.restore();
}

// A rounded tile with a gradient fill and a glyph on it.
void DrawBadge(QPainter& painter, const QRectF& box, const QColor& colour, Glyph glyph, State state, bool round)
{
    // The painter state is saved and restored, so the shadow, border and focus pens do not reach
    // the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor face = ForState(colour, state);
    // One pixel is taken from every side for the border and shadow, and a pressed badge sinks half
    // a pixel.
    const QRectF shape = box.adjusted(1, 1, -1, -1).translated(0, state == State::Pressed ? 0.5 : 0);
    // A round badge uses half the width as radius, making a disc; otherwise the radius is 22% of
    // the width, at least 2 px. A 48 px box gives a 46 px shape and radius about 10.1; a 13 px box
    // gives 2.42.
    const qreal radius = round ? shape.width() / 2 : std::max<qreal>(2, shape.width() * 0.22);
    // The shadow sits one pixel below the shape and is drawn only for boxes at least 24 px wide;
    // smaller boxes get none.
    if (box.width() >= 24) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(shape.translated(0, 1), radius, radius);
    }
    // The border is 25% darker than the face, and the fill is the face's soft gradient.
    painter.setPen(QPen(face.darker(125), 1));
    painter.setBrush(SoftGradient(shape, face));
    painter.drawRoundedRect(shape, radius, radius);
    // Only the Focused state adds a blue ring just inside the border; ForState leaves the face
    // itself unchanged for it.
    if (state == State::Focused) {
        painter.setPen(QPen(Palette::Blue, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    // The glyph takes the middle 80% of the shape, inset 10% on every side, and is always white
    // whatever the state.
    DrawGlyph(painter, glyph,
              shape.adjusted(shape.width() * 0.1, shape.height() * 0.1, -shape.width() * 0.1, -shape.height() * 0.1),
              Qt::white);
    painter.restore();
}

// A flat glyph on transparency, coloured by state.
void DrawPlain(QPainter& painter, const QRectF& box, const QColor& colour, Glyph glyph, State state)
{
    // The state only changes the ink colour; the glyph's size and place are the same in every
    // frame.
    DrawGlyph(painter, glyph, box, ForState(colour, state));
}

// A button face: rounded rectangle with a gradient, for frames and strips.
void DrawFace(QPainter& painter, const QRectF& box, State state, qreal radius)
{
    // Normal and Focused keep the default white-to-grey face. Hover tints it blue, pressed uses
    // deeper blues, and disabled is flat grey with a grey border.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor top(0xff, 0xff, 0xff), bottom(0xe8, 0xec, 0xf1), border(0xc3, 0xcb, 0xd6);
    if (state == State::Hover) {
        top = QColor(0xf4, 0xf9, 0xff);
        bottom = QColor(0xd8, 0xe8, 0xfd);
        border = QColor(0x8f, 0xb6, 0xf0);
    } else if (state == State::Pressed) {
        // The pressed face is darker at the top than at the bottom, the reverse of the other
        // states.
        top = QColor(0xcf, 0xe0, 0xfa);
        bottom = QColor(0xe6, 0xef, 0xfc);
        border = QColor(0x5a, 0x94, 0xea);
    } else if (state == State::Disabled) {
        top = bottom = QColor(0xf0, 0xf0, 0xf0);
        border = QColor(0xd8, 0xd8, 0xd8);
    }
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(border, 1));
    painter.setBrush(gradient);
    // The half-pixel inset puts the 1 px border on pixel centres, keeping it inside the box.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

// The program's icon: picture 100 in the interface, and the desktop icon at any size.
void DrawProgramIcon(QPainter& painter, const QRectF& box)
{
    // A round blue badge with a microphone. It scales with the box, so picture 100 at 16 px, the
    // SVG and every PNG size all come from this one call.
    DrawBadge(painter, box, Palette::Blue, Glyph::Mic, State::Normal, true);
}

using Drawer = std::function<void(QPainter&, const QRectF&, State, int index)>;

// One PNG to produce: its size, how many state frames it splits into and in which direction, and
// the drawer Render calls once per frame.
struct Picture
{
    // Becomes the file name for unnamed pictures. The balloon icons set it to 0 and use name
    // instead.
    int number;
    int width;
    int height;
    int frames;      // state frames in the strip
    bool horizontal; // frames side by side
    // Called by Render with each frame's box, its state and its index.
    Drawer draw;
    QString name = {}; // pictures looked up by name (balloon icons) have one
};

// Frame i of a multi-frame strip is drawn in kStateOrder[i % 5].
const State kStateOrder[] = {State::Normal, State::Hover, State::Pressed, State::Disabled, State::Focused};

// Wraps DrawBadge as a Drawer. The frame index is ignored, so only the state varies between
// frames.
Drawer Badge(const QColor& colour, Glyph glyph, bool round = false)
{
    return [=](QPainter& p, const QRectF& box, State state, int) { DrawBadge(p, box, colour, glyph, state, round); };
}

Drawer Plain(const QColor& colour, Glyph glyph)
{
    return [=](QPainter& p, const QRectF& box, State state, int) { DrawPlain(p, box, colour, glyph, state); };
}

// Draws a button face with a glyph on it. The corner radius is 20% and the glyph inset 18% of the
// shorter side: a 50 x 45 frame gets 9 and 8.1 px.
Drawer FacedGlyph(const QColor& colour, Glyph glyph)
{
    return [=](QPainter& p, const QRectF& box, State state, int) {
        DrawFace(p, box, state, std::min(box.width(), box.height()) * 0.2);
        const qreal inset = std::min(box.width(), box.height()) * 0.18;
        DrawGlyph(p, glyph, box.adjusted(inset, inset, -inset, -inset), ForState(colour, state));
    };
}

// A row of icons of one size, one glyph each: the toolbar strips.
Drawer IconRow(int size)
{
    // There are 21 glyphs, and the strip widths in Pictures are 21 times the icon size: 336 for
    // 16, 504 for 24 and 672 for 32.
    static const Glyph glyphs[] = {
        Glyph::Mic,      Glyph::Speaker, Glyph::Record, Glyph::Play, Glyph::Pause, Glyph::Stop,   Glyph::Note,
        Glyph::Folder,   Glyph::Gear,    Glyph::Star,   Glyph::Chat, Glyph::Phone, Glyph::Person, Glyph::Globe,
        Glyph::Download, Glyph::Heart,   Glyph::Bell,   Glyph::Info, Glyph::Check, Glyph::Cross,  Glyph::Smile};
    // Seven colours used in turn: glyph i gets colours[i % 7], so the colour pattern repeats three
    // times across the row.
    static const QColor colours[] = {Palette::Blue,   Palette::Green, Palette::Orange, Palette::Red,
                                     Palette::Purple, Palette::Teal,  Palette::Dark};
    // The state is ignored, since these strips are single frames.
    return [=](QPainter& p, const QRectF& box, State, int) {
        for (int i = 0; i < 21; ++i) {
            // Cells are square and placed by the size argument rather than the box width; each
            // glyph is inset 6% on every side.
            const QRectF cell(box.left() + i * size, box.top(), size, size);
            DrawGlyph(p, glyphs[i], cell.adjusted(size * 0.06, size * 0.06, -size * 0.06, -size * 0.06),
                      colours[i % 7]);
        }
    };
}

// Fills the whole box in one frame: a gradient background, faint wave bars, a white disc with the
// microphone, the name and a tagline. Positions are fixed pixel offsets from the box's top left;
// Pictures uses it only at 319 x 200.
void DrawLogo(QPainter& p, const QRectF& box)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from the top left to the bottom right corner.
    QLinearGradient sky(box.topLeft(), box.bottomRight());
    sky.setColorAt(0, QColor(0x3b, 0x82, 0xf6));
    sky.setColorAt(1, QColor(0x8b, 0x5c, 0xf6));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 18, 18);
    // Sound waves behind the name.
    p.setPen(QPen(QColor(255, 255, 255, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // 24 bars, 12 px apart, starting 20 px in; on the 319 px logo the last one stands at x 296.
    for (int i = 0; i < 24; ++i) {
        const qreal x = box.left() + 20 + i * 12;
        // Heights run between 10 and 50 px following |sin(0.55 i)|, and each bar is centred 40 px
        // below the box's middle.
        const qreal h = 10 + 40 * std::fabs(std::sin(i * 0.55));
        p.drawLine(QPointF(x, box.center().y() + 40 - h / 2), QPointF(x, box.center().y() + 40 + h / 2));
    }
    QRectF mark(box.left() + 24, box.top() + 30, 70, 70);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(mark);
    DrawGlyph(p, Glyph::Mic, mark.adjusted(12, 12, -12, -12), QColor(0x3b, 0x6f, 0xe6));
    // The name's size is set in pixels, which replaces the point size passed to the constructor,
    // so it doesn't depend on the display's resolution.
    QFont font("DejaVu Sans", 30, QFont::Bold);
    font.setPixelSize(38);
    p.setFont(font);
    p.setPen(Qt::white);
    // The name fills the space to the right of the disc, vertically centred on it.
    p.drawText(QRectF(mark.right() + 12, mark.top(), box.right() - mark.right() - 16, mark.height()),
               Qt::AlignVCenter | Qt::AlignLeft, "Quorvix");
    QFont small("DejaVu Sans");
    small.setPixelSize(13);
    p.setFont(small);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(box.left(), box.bottom() - 40, box.width(), 24), Qt::AlignCenter,
               "voice changer and call recorder");
}

// Navigation faces (rows 0-59 normal, 60-119 hover, 120-179 pressed). The caption
// strip reuses the picture from row 120: a head, body bands from rows 158 and a foot
// from row 160 down to 199. So the pressed face is flat, open below, and runs on to
// row 199, where its rounded bottom edge closes the caption's foot.
void DrawNavigationStrip(QPainter& p, const QRectF& box)
{
    // Each face takes 60 rows less one at top and bottom, leaving a two-pixel gap between the
    // normal and hover faces.
    DrawFace(p, QRectF(box.left(), box.top(), box.width(), 60).adjusted(0, 1, 0, -1), State::Normal, 6);
    DrawFace(p, QRectF(box.left(), box.top() + 60, box.width(), 60).adjusted(0, 1, 0, -1), State::Hover, 6);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5a, 0x94, 0xea), 1));
    p.setBrush(QColor(0xdc, 0xe8, 0xfb));
    // The pressed face is 79 px tall from row 120.5, so its outline ends at row 199.5, just before
    // the face at row 200.
    p.drawRoundedRect(QRectF(box.left() + 0.5, box.top() + 120.5, box.width() - 1, 79), 6, 6);
    p.restore();
    // The last face is full height, 100 rows from row 200 to the strip's bottom, with no inset.
    DrawFace(p, QRectF(box.left(), box.top() + 200, box.width(), 100), State::Normal, 6);
}

// Draws one segment per 6 px of width, 4 px wide with a 1 px margin, coloured by position: green
// below 60%, orange below 85%, red after. A 67 px meter has 11 segments at fractions i/10, giving
// six green, three orange and two red.
void DrawMeter(QPainter& p, const QRectF& box)
{
    const int segments = int(box.width()) / 6;
    for (int i = 0; i < segments; ++i) {
        // A lone segment would divide by zero, so it gets fraction 0 and is green. A box under 6
        // px wide draws no segments.
        const qreal fraction = segments > 1 ? qreal(i) / (segments - 1) : 0;
        QColor colour = fraction < 0.6 ? Palette::Green : fraction < 0.85 ? Palette::Orange : Palette::Red;
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(box.left() + i * 6 + 1, box.top() + 1, 4, box.height() - 2), 1, 1);
    }
}

// Draws a 6 px track inset 6 px from each side, shaded teal to blue to purple from left to right,
// with 31 ticks along the bottom edge.
void DrawSliderScale(QPainter& p, const QRectF& box)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(box.left() + 6, box.center().y() - 3, box.width() - 12, 6);
    QLinearGradient gradient(track.topLeft(), track.topRight());
    gradient.setColorAt(0, Palette::Teal);
    gradient.setColorAt(0.5, Palette::Blue);
    gradient.setColorAt(1, Palette::Purple);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(track, 3, 3);
    p.setPen(QPen(Palette::Grey, 1));
    // i runs from 0 to 30 inclusive, so ticks sit at both ends of the track. Every fifth tick,
    // seven in all, is 5 px long; the rest are 2.5.
    for (int i = 0; i <= 30; ++i) {
        const qreal x = track.left() + track.width() * i / 30.0;
        const qreal length = i % 5 == 0 ? 5 : 2.5;
        p.drawLine(QPointF(x, box.bottom() - 1 - length), QPointF(x, box.bottom() - 1));
    }
}

// A voice preset: a face on a coloured disc, one colour a preset.
Drawer Preset(const QColor& colour, Glyph glyph)
{
    // Used for three-frame rows, so only Normal, Hover and Pressed occur.
    return [=](QPainter& p, const QRectF& box, State state, int) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // In a 64 px frame the disc is 52 x 52 and sits one pixel above centre; a pressed disc
        // moves down one pixel.
        const QRectF disc = box.adjusted(6, 5, -6, -7).translated(0, state == State::Pressed ? 1 : 0);
        // Hover and pressed frames get a translucent halo of the preset colour behind the disc,
        // with alpha 50 on hover and 80 otherwise.
        if (state != State::Normal) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(colour.red(), colour.green(), colour.blue(), state == State::Hover ? 50 : 80));
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
        }
        DrawBadge(p, disc, colour, glyph, state == State::Hover ? State::Hover : state, true);
        p.restore();
    };
}

// Builds the full list in order; main writes one PNG and one qrc entry per element, in the same
// order.
std::vector<Picture> Pictures()
{
    std::vector<Picture> list;
    // single makes a one-frame picture, column stacks frames top to bottom, and row places them
    // side by side. For example, 1010 is 16 x 80 split into five 16 px frames.
    auto single = [&](int n, int w, int h, Drawer d) { list.push_back({n, w, h, 1, true, std::move(d)}); };
    auto column = [&](int n, int w, int h, int frames, Drawer d) {
        list.push_back({n, w, h, frames, false, std::move(d)});
    };
    auto row = [&](int n, int w, int h, int frames, Drawer d) {
        list.push_back({n, w, h, frames, true, std::move(d)});
    };

    // Picture 100 is drawn at 16 px; WriteProgramIcon draws the same icon at desktop sizes.
    single(100, 16, 16, [](QPainter& p, const QRectF& b, State, int) { DrawProgramIcon(p, b); });
    single(101, 319, 200, [](QPainter& p, const QRectF& b, State, int) { DrawLogo(p, b); });
    // A pale vertical gradient panel with the wave glyph in a 60 px square at (20, 60).
    single(1001, 100, 200, [](QPainter& p, const QRectF& b, State, int) {
        QLinearGradient g(b.topLeft(), b.bottomLeft());
        g.setColorAt(0, QColor(0xe8, 0xf0, 0xfe));
        g.setColorAt(1, QColor(0xf6, 0xf0, 0xff));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(b.adjusted(1, 1, -1, -1), 10, 10);
        DrawGlyph(p, Glyph::Wave, QRectF(b.left() + 20, b.top() + 60, 60, 60), Palette::Blue);
    });
    // Three 50 x 45 frames: normal, hover and pressed.
    column(1002, 50, 135, 3, FacedGlyph(Palette::Blue, Glyph::Play));
    // A single frame, because the strip holds its states in fixed rows drawn by
    // DrawNavigationStrip.
    single(1003, 100, 300, [](QPainter& p, const QRectF& b, State, int) { DrawNavigationStrip(p, b); });
    single(1005, 336, 16, IconRow(16));
    single(1006, 504, 24, IconRow(24));
    single(1007, 672, 32, IconRow(32));
    column(1008, 80, 240, 3, FacedGlyph(Palette::Blue, Glyph::Mic));
    single(1009, 64, 16, [](QPainter& p, const QRectF& b, State, int) {
        // Four 12 px discs at 16 px intervals, each 2 px from its cell's edge, with no glyph:
        // green, orange, red and grey.
        const QColor dots[] = {Palette::Green, Palette::Orange, Palette::Red, Palette::Grey};
        for (int i = 0; i < 4; ++i)
            DrawBadge(p, QRectF(b.left() + i * 16 + 2, b.top() + 2, 12, 12), dots[i], Glyph::None, State::Normal, true);
    });
    column(1010, 16, 80, 5, Plain(Palette::Dark, Glyph::Up));
    column(1011, 16, 80, 5, Plain(Palette::Dark, Glyph::Down));
    // 17 x 75 in five frames gives 17 x 15 frames, so the glyph is fitted to the 15 px side.
    column(1012, 17, 75, 5, Plain(Palette::Dark, Glyph::More));
    single(1013, 16, 16, Plain(Palette::Dark, Glyph::Gear));
    single(1014, 48, 48, [](QPainter& p, const QRectF& b, State, int) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bubble;
        // The bubble is 42 x 32 at (3, 4), and the tail runs below it down to row 45 of the 48.
        bubble.addRoundedRect(QRectF(b.left() + 3, b.top() + 4, 42, 32), 10, 10);
        QPainterPath tail;
        tail.moveTo(b.left() + 12, b.top() + 30);
        tail.lineTo(b.left() + 10, b.top() + 45);
        tail.lineTo(b.left() + 24, b.top() + 34);
        tail.closeSubpath();
        p.setPen(QPen(Palette::Orange.darker(125), 1));
        // The gradient spans the whole 48 px box, not just the bubble.
        p.setBrush(SoftGradient(b, Palette::Orange));
        p.drawPath(bubble.united(tail));
        DrawGlyph(p, Glyph::Exclamation, QRectF(b.left() + 10, b.top() + 6, 28, 28), Qt::white);
    });
    single(1015, 48, 48, Badge(Palette::Red, Glyph::Cross, true));
    single(1016, 48, 48, Badge(Palette::Green, Glyph::Info, true));
    column(1017, 28, 75, 3, Plain(Palette::Dark, Glyph::Speaker));
    column(1018, 50, 135, 3, FacedGlyph(Palette::Blue, Glyph::Stop));
    single(1019, 16, 16, Plain(Palette::Blue, Glyph::Mic));
    single(1020, 16, 16, Plain(Palette::Blue, Glyph::Speaker));
    single(1021, 16, 16, Plain(Palette::Red, Glyph::Record));
    single(1022, 48, 48, Badge(Palette::Blue, Glyph::Mic));
    single(1023, 48, 48, Badge(Palette::Red, Glyph::Tape));
    single(1024, 48, 48, Badge(Palette::Purple, Glyph::Note));
    single(1025, 48, 48, Badge(Palette::Orange, Glyph::Star));
    single(1026, 48, 48, Badge(Palette::Grey, Glyph::Gear));
    single(1027, 48, 48, Badge(Palette::Teal, Glyph::Info));
    single(1028, 11, 14, Plain(Palette::Red, Glyph::Pin));
    single(1029, 16, 16, Badge(Palette::Red, Glyph::Record, true));
    single(1030, 32, 32, Badge(Palette::Green, Glyph::Check, true));
    single(1031, 32, 32, Badge(Palette::Grey, Glyph::Cross, true));
    single(1032, 16, 16, Plain(Palette::Orange, Glyph::Folder));
    single(1033, 419, 28, [](QPainter& p, const QRectF& b, State, int) { DrawSliderScale(p, b); });
    single(1034, 32, 32, Badge(Palette::Orange, Glyph::Smile, true));
    single(1035, 32, 32, Badge(Palette::Green, Glyph::Phone, true));
    single(1036, 24, 24, Plain(Palette::Blue, Glyph::Download));
    single(1037, 32, 32, Badge(Palette::Purple, Glyph::Note));
    // Five 14 x 14 frames, with a grey cross shaded for each state.
    column(1038, 14, 70, 5, Plain(Palette::Grey, Glyph::Cross));
    single(1039, 64, 64, Badge(Palette::Teal, Glyph::Package));
    single(1040, 64, 64, Badge(Palette::Blue, Glyph::Mic));
    single(1041, 32, 32, Badge(Palette::Purple, Glyph::Note));
    single(1042, 64, 64, Badge(Palette::Orange, Glyph::Star));
    single(1043, 13, 13, [](QPainter& p, const QRectF& b, State, int) {
        // Square corners, since round is false: a 13 px box gets corner radius 2.42 and no shadow.
        DrawBadge(p, b, Palette::Blue, Glyph::Check, State::Normal, false);
    });
    // An empty face in the normal state, with corner radius 2.5.
    single(1044, 13, 13, [](QPainter& p, const QRectF& b, State, int) { DrawFace(p, b, State::Normal, 2.5); });
    column(1045, 10, 50, 5, Plain(Palette::Dark, Glyph::Left));
    column(1046, 10, 50, 5, Plain(Palette::Dark, Glyph::Right));
    // The same meter at a longer length: 130 px gives 21 segments.
    single(1047, 67, 11, [](QPainter& p, const QRectF& b, State, int) { DrawMeter(p, b); });
    single(1048, 130, 11, [](QPainter& p, const QRectF& b, State, int) { DrawMeter(p, b); });
    column(1049, 16, 80, 5, Plain(Palette::Green, Glyph::Play));
    column(1050, 16, 80, 5, Plain(Palette::Blue, Glyph::Pause));
    column(1051, 16, 80, 5, Plain(Palette::Dark, Glyph::Stop));
    single(1052, 7, 13, Plain(Palette::Grey, Glyph::Left));
    single(1053, 7, 13, Plain(Palette::Grey, Glyph::Right));
    single(1054, 11, 10, Plain(Palette::Grey, Glyph::Cross));
    // Each frame is 192 / 3 = 64 px square; Preset draws the disc and halo.
    row(1055, 192, 64, 3, Preset(Palette::Teal, Glyph::Smile));
    row(1056, 192, 64, 3, Preset(Palette::Purple, Glyph::Heart));
    row(1057, 192, 64, 3, Preset(Palette::Blue, Glyph::Person));
    row(1058, 192, 64, 3, Preset(Palette::Orange, Glyph::Mic));
    row(1059, 192, 64, 3, Preset(Palette::Red, Glyph::Star));
    single(1060, 16, 16, Plain(Palette::Blue, Glyph::Plus));
    single(1061, 16, 16, Plain(Palette::Blue, Glyph::Minus));
    // Five 50 x 25 frames, each a face with a 16 px record dot at its centre, both shaded by the
    // frame's state.
    column(1062, 50, 125, 5, [](QPainter& p, const QRectF& b, State s, int) {
        DrawFace(p, b.adjusted(0, 1, 0, -1), s, 5);
        DrawGlyph(p, Glyph::Record, QRectF(b.center().x() - 8, b.center().y() - 8, 16, 16), ForState(Palette::Red, s));
    });
    column(1063, 50, 125, 5, [](QPainter& p, const QRectF& b, State s, int) {
        DrawFace(p, b.adjusted(0, 1, 0, -1), s, 5);
        DrawGlyph(p, Glyph::Stop, QRectF(b.center().x() - 8, b.center().y() - 8, 16, 16), ForState(Palette::Dark, s));
    });
    // Tick is a filled triangle pointing up.
    single(1064, 13, 11, Plain(Palette::Grey, Glyph::Tick));
    single(1065, 40, 40, Badge(Palette::Blue, Glyph::Chat));
    single(1066, 40, 40, Badge(Palette::Green, Glyph::Download));
    single(1067, 40, 40, Badge(Palette::Orange, Glyph::Star));
    single(1070, 32, 32, Badge(Palette::Orange, Glyph::Star, true));
    // The hint balloons' icons, looked up by name.
    list.push_back({0, 16, 16, 1, true, Badge(Palette::Blue, Glyph::Info, true), "INFO"});
    list.push_back({0, 16, 16, 1, true, Badge(Palette::Red, Glyph::Cross, true), "ERROR"});
    list.push_back({0, 16, 16, 1, true, Badge(Palette::Orange, Glyph::Exclamation, true), "WARNING"});
    return list;
}

// Draws a picture frame by frame into a transparent ARGB image the size of the whole strip.
QImage Render(const Picture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Frames split the width for horizontal strips and the height for vertical ones. The sizes are
    // qreal, so an uneven split keeps fractional boxes.
    const qreal frameWidth = picture.horizontal ? qreal(picture.width) / picture.frames : picture.width;
    const qreal frameHeight = picture.horizontal ? picture.height : qreal(picture.height) / picture.frames;
    for (int i = 0; i < picture.frames; ++i) {
        const QRectF box = picture.horizontal ? QRectF(i * frameWidth, 0, frameWidth, frameHeight)
                                              : QRectF(0, i * frameHeight, frameWidth, frameHeight);
        painter.save();
        // Clipping keeps each frame's drawing, shadows and halos included, inside its own cell of
        // the strip.
        painter.setClipRect(box);
        // One-frame pictures are always drawn Normal; strips take each frame's state from its
        // position.
        picture.draw(painter, box, picture.frames > 1 ? kStateOrder[i % 5] : State::Normal, i);
        painter.restore();
    }
    painter.end();
    // Every picture keeps an alpha channel, even a fully opaque one, because the
    // cache refuses PNG files without transparency information.
    return image;
}

// Writes quorvix.svg at 256 x 256, checks it by rendering it back against a raster drawing, then
// writes the PNG sizes. Returns 0 on success or 1 at the first failure; no PNG is written if the
// SVG check fails.
int WriteProgramIcon(const QString& folder)
{
    const int kSvgSize = 256;
    QSvgGenerator svg;
    svg.setFileName(folder + "/quorvix.svg");
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle("Quorvix");
    svg.setDescription("Quorvix program icon");
    QPainter svgPainter;
    if (!svgPainter.begin(&svg)) {
        QTextStream(stderr) << "cannot write quorvix.svg\n";
        return 1;
    }
    // The raster comparison below uses the same call and box, so any difference comes from the SVG
    // route.
    DrawProgramIcon(svgPainter, QRectF(0, 0, kSvgSize, kSvgSize));
    svgPainter.end();
    // The SVG must show what the PNGs show: rendered back, it matches the raster
    // drawing of the same size within antialiasing differences.
    QImage drawn(kSvgSize, kSvgSize, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    QPainter drawnPainter(&drawn);
    DrawProgramIcon(drawnPainter, QRectF(0, 0, kSvgSize, kSvgSize));
    drawnPainter.end();
    QImage rendered(kSvgSize, kSvgSize, QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    QSvgRenderer renderer(folder + "/quorvix.svg");
    QPainter renderedPainter(&rendered);
    renderer.render(&renderedPainter);
    renderedPainter.end();
    // Sums the absolute differences of red, green, blue and alpha over every pixel.
    qint64 difference = 0;
    for (int y = 0; y < kSvgSize; ++y)
        for (int x = 0; x < kSvgSize; ++x) {
            const QRgb a = drawn.pixel(x, y), b = rendered.pixel(x, y);
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                        + std::abs(qAlpha(a) - qAlpha(b));
        }
    // The sum is divided by 256 x 256 x 4 = 262144 channel values. A mean above 2.0 out of 255
    // fails, and so does an SVG the renderer could not load.
    const double meanDifference = double(difference) / (double(kSvgSize) * kSvgSize * 4);
    if (!renderer.isValid() || meanDifference > 2.0) {
        QTextStream(stderr) << "quorvix.svg does not reproduce the icon (mean difference " << meanDifference << ")\n";
        return 1;
    }
    // Each size is drawn fresh from the vector shapes rather than scaled from another image.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawProgramIcon(painter, QRectF(0, 0, size, size));
        painter.end();
        const QString name = QString("quorvix-%1.png").arg(size);
        if (!image.save(folder + '/' + name, "PNG")) {
            QTextStream(stderr) << "cannot write " << name << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace

// With one argument, writes every picture and images.qrc into the folder; with --icon and a
// folder, writes only the program icon. Exits with 2 for bad usage, 1 for any file error and 0
// otherwise.
int main(int argc, char** argv)
{
    // The GUI application object is created first, because the fonts and text drawing in the logo
    // need one.
    QGuiApplication application(argc, argv);
    // --icon is recognised only as the first of exactly two arguments; a lone --icon is taken as a
    // folder name.
    const bool icon = argc == 3 && QByteArray(argv[1]) == "--icon";
    if (argc != 2 && !icon) {
        QTextStream(stderr) << "usage: quorvix_imagegen [--icon] <output folder>\n";
        return 2;
    }
    // The folder is the last argument in both forms.
    const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
    // mkpath also creates missing parent folders, and it succeeds if the folder already exists.
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot create " << folder << "\n";
        return 1;
    }
    if (icon)
        return WriteProgramIcon(folder);
    // The resource list uses the /images prefix, and each PNG is added as a file entry right after
    // it is saved.
    QString list = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    for (const Picture& picture : Pictures()) {
        // Named pictures use their name and the rest their number, so picture 1055 becomes
        // 1055.png.
        const QString name = (picture.name.isEmpty() ? QString::number(picture.number) : picture.name) + ".png";
        const QImage image = Render(picture);
        // A failed save stops the run before images.qrc is written, so this run writes no list.
        if (!image.save(folder + '/' + name, "PNG")) {
            QTextStream(stderr) << "cannot write " << name << "\n";
            return 1;
        }
        list += "  <file>" + name + "</file>\n";
    }
    list += "</qresource>\n</RCC>\n";
    QFile qrc(folder + "/images.qrc");
    // Truncate replaces any earlier list. A negative write result counts as a failure, just like a
    // failed open.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate) || qrc.write(list.toUtf8()) < 0) {
        QTextStream(stderr) << "cannot write images.qrc\n";
        return 1;
    }
    return 0;
}
