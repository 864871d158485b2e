#pragma once

#include <QPolygonF>
#include <QString>
#include <stdexcept>
#include <vector>

namespace land::gis {

class MapProjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MapObject {
    QString guid;     // empty: not bound
    QString label;
    QPolygonF outline;
    friend bool operator==(const MapObject&, const MapObject&) = default;
};

struct MapLayer {
    QString name;
    std::vector<MapObject> objects;
    friend bool operator==(const MapLayer&, const MapLayer&) = default;
};

// A map project: named layers of outlined objects, each object optionally carrying a GUID.
//
// The file is UTF-8 text, one record a line, fields separated by a tab:
//   LANDMAP	1
//   project	<name>
//   layer	<name>
//   object	<guid>	<label>	<x y;x y;...>
// An object belongs to the layer above it. Empty lines and lines starting with '#' are skipped.
// In names, labels and GUIDs a backslash, tab, line feed or carriage return is written as
// \\, \t, \n or \r.
struct MapProject {
    QString name;
    std::vector<MapLayer> layers;
    friend bool operator==(const MapProject&, const MapProject&) = default;
};

// Throw MapProjectError naming the line at fault.
MapProject parseMapProject(const QString& text);
QString formatMapProject(const MapProject& project);

// Throw MapProjectError when the file cannot be read, parsed or written; a failed write leaves
// the file as it was.
MapProject readMapProject(const QString& path);
void writeMapProject(const QString& path, const MapProject& project);

// The area an outline encloses, in the map's square units (0 for fewer than three points).
double outlineArea(const QPolygonF& outline);

} // namespace land::gis
