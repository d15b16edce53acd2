// Builders for small advanced output documents in the host's shape.
#pragma once

#include <string>
#include <vector>

#include "slices/slice_set.h"

namespace tmztest {

using Points = std::vector<tmz::Point>;

// std::to_string gives six decimals. Trailing zeros go first, then a bare dot: 1920 gives
// "1920.000000", then "1920."; 0.25 gives "0.25". Anything below 0.0000005 rounds away, so
// 0.0000001 is written as "0".
inline std::string num(double value) {
    std::string text = std::to_string(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// One <v> element per point, in order.
inline std::string vList(const Points& points) {
    std::string out;
    for (const tmz::Point& p : points) out += "<v x=\"" + num(p.x) + "\" y=\"" + num(p.y) + "\"/>";
    return out;
}

// kind is the element name written by layerXml. An empty rect or contour leaves out its whole
// element.
struct Layer {
    std::string kind = "Slice";  // or "Polygon", "Mask"
    std::string name;
    Points rect;
    Points contour;
    std::string enabled = "1";
};

inline Points box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline Layer slice(const std::string& name, const Points& rect) {
    Layer layer;
    layer.name = name;
    layer.rect = rect;
    return layer;
}

inline Layer polygon(const std::string& name, const Points& rect, const Points& contour) {
    Layer layer;
    layer.kind = "Polygon";
    layer.name = name;
    layer.rect = rect;
    layer.contour = contour;
    return layer;
}

// Every layer gets uniqueId 1. The name and enabled text are inserted without escaping.
inline std::string layerXml(const Layer& layer) {
    std::string out = "<" + layer.kind + " uniqueId=\"1\"><Params name=\"Common\">";
    out += "<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"" + layer.name + "\"/>";
    out += "<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"" + layer.enabled + "\"/>";
    out += "</Params>";
    if (!layer.rect.empty()) out += "<InputRect orientation=\"0\">" + vList(layer.rect) + "</InputRect>";
    if (!layer.contour.empty()) {
        out += "<InputContour closed=\"1\"><points>" + vList(layer.contour) +
               "</points><segments>L</segments></InputContour>";
    }
    return out + "</" + layer.kind + ">";
}

struct Screen {
    std::string name;
    std::vector<Layer> layers;
    std::string enabled = "1";
};

// The screen name goes both into the name attribute and into the Name param, and the screen is
// always uniqueId 2.
inline std::string screenXml(const Screen& screen) {
    std::string out = "<Screen name=\"" + screen.name + "\" uniqueId=\"2\"><Params name=\"Params\">";
    out += "<Param name=\"Name\" T=\"STRING\" default=\"\" value=\"" + screen.name + "\"/>";
    out += "<Param name=\"Enabled\" T=\"BOOL\" default=\"1\" value=\"" + screen.enabled + "\"/>";
    out += "</Params><layers>";
    for (const Layer& layer : screen.layers) out += layerXml(layer);
    return out + "</layers></Screen>";
}

// width/height <= 0 leaves the composition size out.
inline std::string setupXml(const std::vector<Screen>& screens, double width = 1920,
                            double height = 1080) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"x\">"
                      "<ScreenSetup name=\"ScreenSetup\">";
    // Both sizes must be positive for the element to be written; otherwise the parser has to fall
    // back on its own.
    if (width > 0 && height > 0) {
        out += "<CurrentCompositionTextureSize width=\"" + num(width) + "\" height=\"" +
               num(height) + "\"/>";
    }
    out += "<screens>";
    for (const Screen& screen : screens) out += screenXml(screen);
    return out + "</screens></ScreenSetup></XmlState>\n";
}

// The bool from parse is dropped, so a failed parse hands back whatever the set holds.
inline tmz::SliceSet parsed(const std::string& text) {
    tmz::SliceSet set;
    set.parse(text);
    return set;
}

}  // namespace tmztest
