// Hostile inputs made from our own writers: templates with damaged or
// dangerous packages, pictures that lie about themselves. Each is small and
// shows one fault; the tests and the fuzzers' seed corpora use them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/template_writer.h"

namespace qy::test {

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Replaces every occurrence of `from` by `to` (same length) in the file;
// throws when there is none.
inline void PatchFile(const std::string& path, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::logic_error("a patch keeps the length");
  std::string bytes = ReadFileBytes(path);
  std::size_t at = bytes.find(from), count = 0;
  for (; at != std::string::npos; at = bytes.find(from, at + to.size()), ++count) bytes.replace(at, to.size(), to);
  if (count == 0) throw std::runtime_error("nothing to patch in " + path);
  WriteFileBytes(path, bytes);
}

inline std::string SheetWithRows(const std::string& rows) {
  return std::string(kXmlDeclaration) + "<worksheet xmlns=\"" + kMainNamespace + "\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// The parts of a one-sheet template whose sheet holds `rows`.
inline PackageParts TemplateWithSheet(const std::string& rows) {
  PackageParts parts = TemplateParts({});
  for (auto& [name, text] : parts)
    if (name == "xl/worksheets/sheet1.xml") text = SheetWithRows(rows);
  return parts;
}

// A cell away from the table whose inline string nests <r> runs `depth` deep.
inline std::string NestedRunsRow(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<r>", close += "</r>";
  return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + open + "<t>deep</t>" + close + "</is></c></row>";
}

// Shared strings whose first item nests its runs `depth` deep.
inline PackageParts TemplateWithNestedSharedString(int depth) {
  PackageParts parts = TemplateWithSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<r>", close += "</r>";
  parts.push_back({"xl/sharedStrings.xml", std::string(kXmlDeclaration) + "<sst xmlns=\"" + kMainNamespace +
                                               "\"><si>" + open + "<t>deep</t>" + close + "</si></sst>"});
  for (auto& [name, text] : parts) {
    if (name == "[Content_Types].xml")
      text.insert(text.find("</Types>"),
                  "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                  "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    if (name == "xl/_rels/workbook.xml.rels")
      text.insert(text.find("</Relationships>"),
                  "<Relationship Id=\"rIdT\" Type=\"" + std::string(kRelNamespace) +
                      "/sharedStrings\" Target=\"sharedStrings.xml\"/>");
  }
  return parts;
}

// A sheet that inflates `times` over: `bytes` of blanks between its rows.
inline PackageParts ZipBombTemplate(std::size_t bytes) {
  return TemplateWithSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>" + std::string(bytes, ' '));
}

// Two entries named xl/worksheets/sheet1.xml: a second sheet's entry renamed.
inline void WriteDuplicateEntryTemplate(const std::string& path) {
  PackageParts parts = TemplateParts({});
  parts.push_back({"xl/worksheets/sheetX.xml", SheetWithRows("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>")});
  WritePackage(path, parts, true);
  PatchFile(path, "xl/worksheets/sheetX.xml", "xl/worksheets/sheet1.xml");
}

// A stored part whose bytes no longer match its CRC: one letter of the
// stylesheet changed after the package was written.
inline void WriteBadCrcTemplate(const std::string& path) {
  WritePackage(path, TemplateParts({}), true);
  PatchFile(path, "Calibri", "Calibrj");
}

// A part declared as compressed with a method the reader does not support.
inline void WriteUnsupportedMethodTemplate(const std::string& path, std::uint16_t method) {
  WritePackage(path, TemplateParts({}), true);
  std::string bytes = ReadFileBytes(path);
  const std::string name = "xl/styles.xml";
  // The method field: 8 bytes into a local header, 10 into a central one;
  // the name follows at 30 and 46.
  for (auto [signature, methodAt, nameAt] : {std::tuple<std::string, std::size_t, std::size_t>{"PK\x03\x04", 8, 30},
                                             {"PK\x01\x02", 10, 46}}) {
    for (std::size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      if (bytes.compare(at + nameAt, name.size(), name) != 0) continue;
      bytes[at + methodAt] = static_cast<char>(method & 0xFF);
      bytes[at + methodAt + 1] = static_cast<char>(method >> 8);
    }
  }
  WriteFileBytes(path, bytes);
}

inline void PutLe(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP header (BITMAPINFOHEADER) with the given fields and `payload` bytes
// of pixels behind it.
inline std::string BmpBytes(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
                            std::size_t payload) {
  std::string b(54 + payload, '\0');
  b[0] = 'B', b[1] = 'M';
  PutLe(b, 2, static_cast<std::uint32_t>(b.size()), 4);
  PutLe(b, 10, 54, 4);
  PutLe(b, 14, 40, 4);
  PutLe(b, 18, static_cast<std::uint32_t>(width), 4);
  PutLe(b, 22, static_cast<std::uint32_t>(height), 4);
  PutLe(b, 26, 1, 2);
  PutLe(b, 28, bits, 2);
  PutLe(b, 30, compression, 4);
  return b;
}

// A baseline JPEG header whose Huffman table counts add up to more than the
// 256 codes a table can hold.
inline std::string JpegWithOverfullHuffmanTable() {
  std::string j = "\xFF\xD8";
  // SOF0: 8 bits, 8 x 8 pixels, one component.
  j += std::string("\xFF\xC0\x00\x0B\x08\x00\x08\x00\x08\x01\x01\x11\x00", 13);
  // DHT: class 0, id 0; 16 counts of 255 (4080 codes) and as many values.
  std::string counts(16, '\xFF');
  std::string values(16 * 255, '\x01');
  const std::size_t length = 2 + 1 + counts.size() + values.size();
  j += "\xFF\xC4";
  j += static_cast<char>(length >> 8);
  j += static_cast<char>(length & 0xFF);
  j += '\x00';
  j += counts + values;
  j += "\xFF\xD9";
  return j;
}

}  // namespace qy::test
