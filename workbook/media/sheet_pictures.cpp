/*
 * Embeds a picture file in a worksheet's drawing layer and measures cell areas in points.
 * AddPictureToSheet works in a fixed order. It reads the sheet geometry and turns the point
 * rectangle into an anchor. It then loads the picture and fills a PicturePlan, either by extending
 * the drawing part the worksheet already names or by preparing a new drawing part, new
 * relationships and a <drawing> element. Only when every plan step has succeeded does it store
 * anything: the worksheet XML first, then the media, drawing and relationship parts, with their
 * content types.
 */
#include "workbook/media/sheet_pictures.h"

#include <pugixml.hpp>

#include <optional>
#include <vector>

#include "workbook/media/drawings.h"
#include "workbook/media/media.h"
#include "workbook/package/relationships.h"
#include "workbook/parts/workbook_document.h"
#include "workbook/text/xml_dom.h"
#include "workbook/text/xml_scan.h"

namespace qy::workbook {
namespace {

// Content type given to every .rels part this file writes, as a Default for "rels" or as an
// override.
constexpr const char* kRelationshipsContentType = "application/vnd.openxmlformats-package.relationships+xml";

// Splits a part name on '/', dropping empty pieces: "xl/drawings/drawing1.xml" gives xl, drawings,
// drawing1.xml, and "xl//media/" gives xl, media.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  // The `<=` lets a name without a trailing slash still yield its last piece; after it, begin
  // becomes size + 1 and the loop ends.
  while (begin <= path.size()) {
    std::size_t slash = path.find('/', begin);
    if (slash == std::string::npos) slash = path.size();
    if (slash > begin) out.push_back(path.substr(begin, slash - begin));
    begin = slash + 1;
  }
  return out;
}

// The sheet's geometry from its part as stored: the engine changes no column
// width or row height, so the stored sizes are the current ones.
Status GeometryOf(WorkbookDocument& document, std::size_t sheet, const WorksheetPart& part,
                  std::optional<SheetGeometry>& geometry) {
  // Column widths and row heights come from the worksheet XML; if they cannot be parsed, no
  // geometry is built and the caller fails.
  SheetFormat format;
  std::string error;
  if (!ParseSheetFormat(part.xml(), format, error))
    return Status::Error("cannot measure sheet '" + document.SheetName(sheet) + "': " + error);
  std::string styles;
  Status read = document.StylesXml(styles);
  if (!read.ok()) return read;
  // A styles part without fonts leaves the application's standard font.
  DefaultFont font;
  // A parse failure does not stop the measurement: the default-constructed font is used instead.
  if (!ParseDefaultFont(styles, font, error)) font = DefaultFont{};
  geometry.emplace(format, font);
  return Status::Ok();
}

// The r:id of the worksheet's <drawing> element; empty when it has none.
Status WorksheetDrawingId(const WorksheetPart& part, std::string& id) {
  // Only the first child named "drawing", whatever its prefix, is read, because the loop returns
  // on it; no such child gives Ok with an empty id.
  id.clear();
  const std::string& xml = part.xml();
  const auto root = FindRootElement(xml);
  const auto children = root ? ChildElements(xml, *root) : std::nullopt;
  if (!children) return Status::Error("worksheet part '" + part.partName() + "' is not well-formed XML");
  for (const XmlElement& child : *children) {
    if (child.LocalName() != "drawing") continue;
    // The start tag alone, closed, is enough to read its attributes.
    std::string element(child.StartTag(xml));
    // Inserting '/' before the final '>' turns `<drawing r:id="rId3">` into `<drawing
    // r:id="rId3"/>`, which pugixml can load on its own.
    if (!child.selfClosing) element.insert(element.size() - 1, "/");
    pugi::xml_document doc;
    if (!doc.load_buffer(element.data(), element.size()))
      return Status::Error("the drawing element of worksheet part '" + part.partName() + "' is not well-formed");
    // The attribute is matched by local name, so its prefix never has to be resolved in this
    // isolated fragment.
    id = AttributeByLocalName(doc.document_element(), "id").value();
    if (id.empty())
      return Status::Error("the drawing element of worksheet part '" + part.partName() + "' names no relationship");
    return Status::Ok();
  }
  return Status::Ok();
}

// Strict packages name drawings and relationships in namespaces of their own;
// the worksheet's namespace tells which the package uses.
const DrawingNames& NamesOf(const WorksheetPart& part) {
  const std::string& xml = part.xml();
  if (const auto root = FindRootElement(xml)) {
    // The prefix includes its colon ("x:"), which is why one character is cut off to build
    // "xmlns:x"; an unprefixed root is checked against "xmlns".
    const std::string prefix(root->Prefix());
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    if (auto uri = StartTagAttribute(root->StartTag(xml), declaration))
      if (IsStrictSpreadsheetNamespace(*uri)) return StrictDrawingNames();
  }
  // A root that cannot be found, or one with no declaration for its prefix, falls back to the
  // transitional names.
  return TransitionalDrawingNames();
}

// A missing part is not an error: data is left empty and Ok is returned, so callers start from an
// empty relationships part.
Status ReadPartIfPresent(WorkbookDocument& document, const std::string& name, std::string& data) {
  data.clear();
  ZipPackage& package = document.package();
  return package.Has(name) ? package.Read(name, data) : Status::Ok();
}

// "<stem><n>.<extension>" with the smallest n >= 1 that no part has.
std::string FreePartName(ZipPackage& package, const std::string& stem, const std::string& extension) {
  // Only the package is consulted. With image1.png and image3.png present, image2.png is returned.
  for (int n = 1;; ++n) {
    std::string name = stem + std::to_string(n) + "." + extension;
    if (!package.Has(name)) return name;
  }
}

// Everything a picture changes, prepared before anything is stored, so a
// failure on the way leaves the workbook as it was.
struct PicturePlan {
  // Must be set before either Plan function runs, because both read the relationship types from
  // it.
  const DrawingNames* names = nullptr;  // one of the static name tables: strict or transitional
  // Chosen before planning, because the drawing's image relationship targets it.
  std::string mediaPart;
  std::string drawingPart;
  std::string drawingXml;
  std::string drawingRelsPart;
  std::string drawingRelsXml;
  bool newDrawing = false;
  std::string sheetRelsPart;  // only for a new drawing
  std::string sheetRelsXml;
  std::string worksheetXml;
};

// Follows the sheet's drawing relationship to the drawing part. That relationship must exist, be
// internal and be of kind "drawing", and the part must be in the package. The function then reads
// the drawing and its relationships, if any, into the plan.
Status PlanExistingDrawing(WorkbookDocument& document, const std::string& sheetPart, const std::string& drawingId,
                           const PictureShape& pictureTemplate, PicturePlan& plan) {
  std::string relsXml;
  const std::string relsPart = RelationshipsPartOf(sheetPart);
  Status status = ReadPartIfPresent(document, relsPart, relsXml);
  Relationships rels;
  if (status.ok()) status = rels.Parse(relsXml, relsPart);
  if (!status.ok()) return status;
  const Relationship* rel = rels.FindById(drawingId);
  if (!rel || rel->external || rel->Kind() != "drawing")
    return Status::Error("the sheet's drawing reference '" + drawingId + "' leads to no drawing part");
  plan.drawingPart = ResolveTarget(sheetPart, rel->target);
  if (!document.package().Has(plan.drawingPart))
    return Status::Error("the sheet's drawing part '" + plan.drawingPart + "' is missing from the package");
  status = document.package().Read(plan.drawingPart, plan.drawingXml);
  if (status.ok()) status = ReadPartIfPresent(document, RelationshipsPartOf(plan.drawingPart), plan.drawingRelsXml);
  if (!status.ok()) return status;
  plan.drawingRelsPart = RelationshipsPartOf(plan.drawingPart);

  PictureShape picture = pictureTemplate;
  std::string error;
  // The image relationship is added first because it fills picture.imageRelationshipId, which
  // AddPictureToDrawing then writes into the new picture.
  if (!AddRelationship(plan.drawingRelsXml, plan.names->imageRelationship,
                       RelativePartPath(plan.drawingPart, plan.mediaPart), picture.imageRelationshipId, error) ||
      !AddPictureToDrawing(plan.drawingXml, picture, error))
    return Status::Error("cannot add to drawing part '" + plan.drawingPart + "': " + error);
  return Status::Ok();
}

// The drawing relationships start from the plan's empty string. The sheet relationships start from
// the existing part, or empty when there is none. The worksheet is only changed in a copy; the
// real part is replaced later by the caller.
Status PlanNewDrawing(WorkbookDocument& document, const WorksheetPart& part, const PictureShape& pictureTemplate,
                      PicturePlan& plan) {
  const std::string& sheetPart = part.partName();
  plan.newDrawing = true;
  plan.drawingPart = FreePartName(document.package(), "xl/drawings/drawing", "xml");
  plan.drawingRelsPart = RelationshipsPartOf(plan.drawingPart);
  plan.sheetRelsPart = RelationshipsPartOf(sheetPart);
  Status status = ReadPartIfPresent(document, plan.sheetRelsPart, plan.sheetRelsXml);
  if (!status.ok()) return status;

  PictureShape picture = pictureTemplate;
  std::string drawingId, error;
  // The image relationship comes first so that NewDrawingXml receives its id.
  if (!AddRelationship(plan.drawingRelsXml, plan.names->imageRelationship,
                       RelativePartPath(plan.drawingPart, plan.mediaPart), picture.imageRelationshipId, error))
    return Status::Error("cannot make the relationships of a new drawing part: " + error);
  plan.drawingXml = NewDrawingXml(picture, *plan.names);
  // drawingId, the id of the new sheet-to-drawing relationship, is what InsertWorksheetDrawing
  // places in the worksheet copy.
  if (!AddRelationship(plan.sheetRelsXml, plan.names->drawingRelationship,
                       RelativePartPath(sheetPart, plan.drawingPart), drawingId, error))
    return Status::Error("cannot add to relationships part '" + plan.sheetRelsPart + "': " + error);
  plan.worksheetXml = part.xml();
  if (!InsertWorksheetDrawing(plan.worksheetXml, drawingId, error))
    return Status::Error("cannot add a drawing to worksheet part '" + sheetPart + "': " + error);
  return Status::Ok();
}

// Adds a Default for the extension only when none exists. An override is added when the part's
// type still differs, for example when an older Default maps the extension to another type.
void EnsureContentType(ContentTypes& types, const std::string& part, const std::string& extension,
                       const std::string& contentType) {
  if (!types.HasDefault(extension)) types.AddDefault(extension, contentType);
  if (types.TypeOf(part) != contentType) types.SetOverride(part, contentType);
}

}  // namespace

// The common prefix stops before the target's last segment, so a file name is never matched as a
// folder. From "xl/worksheets/sheet1.xml" to "xl/drawings/drawing1.xml": from = xl, worksheets,
// common = 1, one "../", giving "../drawings/drawing1.xml".
std::string RelativePartPath(const std::string& sourcePart, const std::string& targetPart) {
  std::vector<std::string> from = Segments(sourcePart);
  if (!from.empty()) from.pop_back();  // the source's folder
  const std::vector<std::string> to = Segments(targetPart);
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string path;
  for (std::size_t i = common; i < from.size(); ++i) path += "../";
  for (std::size_t i = common; i < to.size(); ++i) path += (i > common ? "/" : "") + to[i];
  return path;
}

Status AreaRectInPoints(WorkbookDocument& document, std::size_t sheet, const CellArea& area, PointRect& rect) {
  WorksheetPart* part = nullptr;
  Status status = document.Worksheet(sheet, part);
  std::optional<SheetGeometry> geometry;
  if (status.ok()) status = GeometryOf(document, sheet, *part, geometry);
  if (!status.ok()) return status;
  // The area's 64-bit row and column numbers are narrowed to int for the geometry.
  rect = geometry->Range(static_cast<int>(area.firstRow), static_cast<int>(area.firstColumn),
                         static_cast<int>(area.lastRow), static_cast<int>(area.lastColumn));
  return Status::Ok();
}

Status AddPictureToSheet(WorkbookDocument& document, std::size_t sheet, const std::string& file,
                         const PointRect& rect) {
  auto fail = [&file](const std::string& why) { return Status::Error("cannot add the picture " + file + ": " + why); };
  WorksheetPart* part = nullptr;
  Status status = document.Worksheet(sheet, part);
  if (!status.ok()) return fail(status.reason());

  std::optional<SheetGeometry> geometry;
  status = GeometryOf(document, sheet, *part, geometry);
  if (!status.ok()) return fail(status.reason());
  PictureShape picture;
  std::string error;
  // The rectangle is checked and anchored before the file is read, so a bad rectangle fails
  // without any file access.
  if (!AnchorForRect(*geometry, rect, picture.anchor, error)) return fail(error);

  Loaded<ImagePart> image = LoadPictureFile(file);
  // Not wrapped in fail(), so that the file name does not appear twice.
  if (!image.ok()) return Status::Error(image.error);  // names the file already

  PicturePlan plan;
  // Both fields are set before planning, because the plan functions read names and mediaPart.
  plan.names = &NamesOf(*part);
  plan.mediaPart = FreePartName(document.package(), "xl/media/image", image.value.extension);
  std::string drawingId;
  status = WorksheetDrawingId(*part, drawingId);
  if (status.ok())
    status = drawingId.empty() ? PlanNewDrawing(document, *part, picture, plan)
                               : PlanExistingDrawing(document, part->partName(), drawingId, picture, plan);
  if (!status.ok()) return fail(status.reason());

  // The worksheet first: it is the one step that can still refuse.
  if (plan.newDrawing) {
    // For an existing drawing the worksheet is untouched; only a new drawing needs the extra
    // <drawing> element.
    status = part->ReplaceXml(std::move(plan.worksheetXml));
    if (!status.ok()) return fail(status.reason());
  }
  ZipPackage& package = document.package();
  ContentTypes& types = document.contentTypes();
  package.Put(plan.mediaPart, std::string(image.value.bytes.begin(), image.value.bytes.end()));
  EnsureContentType(types, plan.mediaPart, image.value.extension, image.value.contentType);
  package.Put(plan.drawingPart, std::move(plan.drawingXml));
  package.Put(plan.drawingRelsPart, std::move(plan.drawingRelsXml));
  // This also runs for existing drawings, which may have had no relationships part before.
  EnsureContentType(types, plan.drawingRelsPart, "rels", kRelationshipsContentType);
  if (plan.newDrawing) {
    // The override is set without checking, since a drawing is told apart only by its override,
    // not by the "xml" extension.
    types.SetOverride(plan.drawingPart, kDrawingContentType);
    package.Put(plan.sheetRelsPart, std::move(plan.sheetRelsXml));
    EnsureContentType(types, plan.sheetRelsPart, "rels", kRelationshipsContentType);
  }
  // Marks the document as changed, which follows the parts stored above.
  document.MarkChanged();
  return Status::Ok();
}

}  // namespace qy::workbook
