// Templates in the Strict Open XML format (ISO 29500 Strict namespaces), made
// from the generated transitional ones by renaming their namespaces and
// relationship types, and a small 24-bit bitmap for pictures.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "testkit/template_writer.h"
#include "testkit/xlsx_package_writer.h"

namespace qy::test {

inline const char* kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";
inline const char* kStrictRelationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline const char* kStrictSpreadsheetDrawing = "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing";
inline const char* kStrictDrawingMain = "http://purl.oclc.org/ooxml/drawingml/main";

inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

inline std::string ToStrict(std::string xml) {
  xml = Replaced(xml, "http://schemas.openxmlformats.org/spreadsheetml/2006/main", kStrictMain);
  xml = Replaced(xml, "http://schemas.openxmlformats.org/officeDocument/2006/relationships", kStrictRelationships);
  xml = Replaced(xml, "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
                 kStrictSpreadsheetDrawing);
  xml = Replaced(xml, "http://schemas.openxmlformats.org/drawingml/2006/main", kStrictDrawingMain);
  return Replaced(xml, "<workbook xmlns=", "<workbook conformance=\"strict\" xmlns=");
}

// A strict drawing part with one shape (a rectangle), for a sheet that has one.
inline std::string StrictDrawingWithAShape() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr xmlns:xdr=\"") +
         kStrictSpreadsheetDrawing + "\" xmlns:a=\"" + kStrictDrawingMain +
         "\"><xdr:twoCellAnchor><xdr:from><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
         "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>7</xdr:col><xdr:colOff>0</xdr:colOff>"
         "<xdr:row>3</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" "
         "name=\"Frame\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
         "</xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>";
}

// Writes `spec` as a strict template; with `withDrawing` its first sheet has a
// drawing part holding a shape.
inline void WriteStrictTemplate(const std::string& path, const TemplateSpec& spec, bool withDrawing) {
  WriteTemplate(path, spec);
  std::map<std::string, std::string> parts = ReadPackage(path);
  if (withDrawing) {
    parts["xl/drawings/drawing1.xml"] = StrictDrawingWithAShape();
    parts["xl/worksheets/_rels/sheet1.xml.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing\" "
        "Target=\"../drawings/drawing1.xml\"/></Relationships>";
    std::string& sheet = parts["xl/worksheets/sheet1.xml"];
    sheet = Replaced(sheet, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"",
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
    sheet = Replaced(sheet, "</worksheet>", "<drawing r:id=\"rId1\"/></worksheet>");
    parts["[Content_Types].xml"] =
        Replaced(parts["[Content_Types].xml"], "</Types>",
                 "<Override PartName=\"/xl/drawings/drawing1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/></Types>");
  }
  PackageParts strict;
  for (auto& [name, xml] : parts) strict.emplace_back(name, name == "[Content_Types].xml" ? xml : ToStrict(xml));
  WritePackage(path, strict);
}

// A width x height 24-bit bitmap of one colour.
inline void WriteBitmap(const std::string& path, int width, int height) {
  const int rowBytes = (width * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(rowBytes * height), fileSize = 54 + imageSize;
  std::string bytes;
  auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  bytes += "BM";
  put(fileSize, 4), put(0, 4), put(54, 4);
  put(40, 4), put(static_cast<std::uint32_t>(width), 4), put(static_cast<std::uint32_t>(height), 4);
  put(1, 2), put(24, 2), put(0, 4), put(imageSize, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bytes += "\x20\x60\xC0";
    bytes.append(static_cast<std::size_t>(rowBytes - width * 3), '\0');
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace qy::test
