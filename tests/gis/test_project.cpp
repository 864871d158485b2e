// The map project file: what is written reads back the same, and a damaged file is refused
// with the line at fault.
#include "GisFixture.h"

#include <QFile>

using namespace land;
using namespace land::gis;
using land::test::sampleProject;
using land::test::square;

namespace {

// Equality is checked twice, once through text alone and once through a file, so a failure tells
// whether the format or the disk step lost something.
TEST(MapProject, RoundTripKeepsNamesGuidsAndOutlines)
{
    MapProject p = sampleProject();
    // Characters the format escapes, an empty outline and coordinates that are not integers.
    p.layers[1].name = QStringLiteral("Слой\tс табуляцией\\и\nпереводом\rстроки");
    // The label holds a backslash followed by the letter t. It must come back as those two
    // characters, so the backslash itself has to be escaped or the reader would turn the pair into
    // a tab.
    p.layers[1].objects[0].label = QStringLiteral("№ 5 \\t не escape");
    p.layers[1].objects[1].outline = {};
    p.layers[2].objects[0].outline = QPolygonF({QPointF(-0.1, 1e-7), QPointF(1234567.125, 2.0 / 3), QPointF(5, -9.5)});
    // A layer without objects, placed last, has no object record after it to confirm it, yet it
    // must still be read back.
    p.layers.push_back({QStringLiteral("Пустой слой"), {}});

    EXPECT_EQ(parseMapProject(formatMapProject(p)), p);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("проект.map"));
    writeMapProject(path, p);
    EXPECT_EQ(readMapProject(path), p);

    // The raw bytes are examined because a round trip alone would also pass if writer and reader
    // changed together.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("LANDMAP\t1\n"));
    EXPECT_TRUE(bytes.contains(QStringLiteral("Участки").toUtf8())) << "names are stored as UTF-8";
    EXPECT_TRUE(bytes.contains(test::Guid35.toUtf8()));
}

TEST(MapProject, ReadsCommentsBlankLinesAndCrLf)
{
    // The comment line stands before the header, so skipping must work there too. The outline
    // field "0 0;4 0;4 4" splits at the semicolons into three points, each an x and a y.
    const MapProject p = parseMapProject(QStringLiteral(
        "# made by hand\r\nLANDMAP\t1\r\n\r\nproject\tП\r\nlayer\tL\r\nobject\t{G}\tА\t0 0;4 0;4 4\r\n"));
    ASSERT_EQ(p.layers.size(), 1u);
    ASSERT_EQ(p.layers[0].objects.size(), 1u);
    EXPECT_EQ(p.layers[0].objects[0].guid, QStringLiteral("{G}"));
    EXPECT_EQ(p.layers[0].objects[0].label, QStringLiteral("А"));
    EXPECT_EQ(p.layers[0].objects[0].outline.size(), 3);
}

TEST(MapProject, DamagedTextIsRefusedNamingTheLine)
{
    struct Case {
        const char* text;
        const char* expected;  // part of the message
    };
    // Lines count from 1. In "0 0;1" the second point has one number instead of two. An object
    // record without its outline field is reported as an unknown record, not as a bad point.
    const Case cases[] = {
        {"", "empty file"},
        {"layer\tL\n", "line 1: not a map project"},
        {"LANDMAP\t2\n", "line 1: unsupported version"},
        {"LANDMAP\t1\nobject\t\tA\t0 0\n", "line 2: an object before any layer"},
        {"LANDMAP\t1\nlayer\tL\nobject\t\tA\t0 0;1\n", "line 3: bad point"},
        {"LANDMAP\t1\nlayer\tL\nobject\t\tA\t0 zero\n", "line 3: bad point"},
        {"LANDMAP\t1\nlayer\tL\nobject\t\tA\n", "line 3: unknown record"},
        {"LANDMAP\t1\nlayer\tL\\q\n", "line 2: unknown escape"},
        {"LANDMAP\t1\nlayer\tL\\\n", "line 2: a backslash ends the field"},
        {"LANDMAP\t1\nshape\tL\n", "line 2: unknown record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseMapProject(QString::fromUtf8(c.text));
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const MapProjectError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(MapProject, FileErrors)
{
    QTemporaryDir dir;
    EXPECT_THROW(readMapProject(dir.filePath(QStringLiteral("нет.map"))), MapProjectError);
    EXPECT_THROW(writeMapProject(dir.filePath(QStringLiteral("нет/такой/папки.map")), sampleProject()), MapProjectError);

    const QString latin1 = dir.filePath(QStringLiteral("latin1.map"));
    QFile f(latin1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("LANDMAP\t1\nlayer\t\xc0\xe1\n");
    // Closing flushes the bytes to disk before readMapProject opens the same path.
    f.close();
    EXPECT_THROW(readMapProject(latin1), MapProjectError) << "text that is not UTF-8 is not guessed at";
}

TEST(MapProject, OutlineArea)
{
    EXPECT_DOUBLE_EQ(outlineArea(square(5, 5, 10)), 100);
    // Reversing the points flips the sign of a shoelace sum, so the expected 9 rather than -9
    // shows that the area does not depend on direction. The triangle below gives 4 * 3 / 2 = 6,
    // and two points enclose 0.
    QPolygonF clockwise = square(0, 0, 3);
    std::reverse(clockwise.begin(), clockwise.end());
    EXPECT_DOUBLE_EQ(outlineArea(clockwise), 9);
    EXPECT_DOUBLE_EQ(outlineArea(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(0, 3)})), 6);
    EXPECT_DOUBLE_EQ(outlineArea(QPolygonF({QPointF(0, 0), QPointF(4, 0)})), 0);
}

} // namespace
