#include "selpost/column_codes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <utility>

#include "selpost/number_text.h"

namespace qy::selpost {

namespace {

struct RuleInput {
  const JobRecord& record;
  const JobHeader& header;
  RunState& state;
};

using Rule = std::function<ColumnCell(const RuleInput&)>;
using TextGetter = std::string (JobRecord::*)() const;
using NumberGetter = double (JobRecord::*)() const;
using IntegerGetter = std::int32_t (JobRecord::*)() const;

const char kDash[] = "-";

ColumnCell WithText(std::string text) { return {ColumnKind::WithText, std::move(text)}; }

// A whole number as "%d" would write it. Values beyond 32 bits keep all their
// digits instead of wrapping; NaN and the infinities have no number: "-".
std::string WholeNumberText(double whole) {
  if (!std::isfinite(whole)) return kDash;
  if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max()) {
    return std::to_string(static_cast<std::int32_t>(whole));
  }
  char text[400];  // the largest double has 309 digits
  std::snprintf(text, sizeof text, "%.0f", whole);
  return text;
}

// ---- rule shapes shared by several codes ----

Rule Text(TextGetter field) {
  return [field](const RuleInput& in) { return WithText((in.record.*field)()); };
}

Rule TextOrDash(TextGetter field) {
  return [field](const RuleInput& in) {
    std::string text = (in.record.*field)();
    return WithText(text.empty() ? kDash : std::move(text));
  };
}

Rule ThreeDecimals(NumberGetter field) {
  return [field](const RuleInput& in) { return WithText(NumberText((in.record.*field)(), 3)); };
}

Rule Integer(IntegerGetter field) {
  return [field](const RuleInput& in) { return WithText(std::to_string((in.record.*field)())); };
}

// Codes on numK: the no-value marker is tested before anything else.
Rule OnNumK(std::string (*text)(double numK, const JobHeader& header)) {
  return [text](const RuleInput& in) {
    const double numK = in.record.numK();
    return WithText(numK == kNoValue ? kDash : text(numK, in.header));
  };
}

// ---- codes with a rule of their own ----

ColumnCell RecordNumber(const RuleInput& in) { return WithText(std::to_string(in.state.recordNumber)); }

// Shows the key only where it starts a new group, then takes it over.
ColumnCell GroupKey(const RuleInput& in) {
  std::string key = in.record.groupKey();
  ColumnCell cell = WithText(key != in.state.previousGroupKey ? key : std::string());
  in.state.previousGroupKey = std::move(key);
  return cell;
}

std::string DistanceFromReference(double numK, const JobHeader& header) {
  return WholeNumberText(std::floor(((header.refValue() - numK) + header.offsetE()) + 0.5));
}

std::string DifferenceToReference(double numK, const JobHeader& header) {
  return NumberText(numK - header.refValue(), 2);
}

std::string PlainNumK(double numK, const JobHeader&) { return NumberText(numK, 2); }

// The count that the running total adds up. The marker clears the total; a
// value below 1 but not negative counts as 1; anything else is rounded by
// adding 0.5 and truncating toward zero.
ColumnCell Count(const RuleInput& in) {
  const double numL = in.record.numL();
  if (numL == kNoValue) {
    in.state.runningTotal = 0.0;
    return WithText(kDash);
  }
  if (numL >= 0.0 && numL < 1.0) {
    in.state.runningTotal += 1.0;
    return WithText("1");
  }
  const double count = std::trunc(numL + 0.5);
  if (!std::isfinite(count)) return WithText(kDash);  // no count: the total stays whole
  in.state.runningTotal += count;
  return WithText(WholeNumberText(count));
}

ColumnCell EmptyText(const RuleInput&) { return WithText(std::string()); }

ColumnCell BorderOnly(const RuleInput&) { return {ColumnKind::NoText, {}}; }

ColumnCell DiameterAndRadius(const RuleInput& in) {
  std::string text = "D" + NumberText(in.record.valueD(), 3);
  const double valueR = in.record.valueR();
  if (valueR > 0.0) text += "R" + NumberText(valueR, 3);
  return WithText(std::move(text));
}

ColumnCell ShiftedDifference(const RuleInput& in) {
  return WithText(NumberText((in.record.numF() - in.record.subX()) + in.header.offsetX(), 3));
}

ColumnCell RoundedY(const RuleInput& in) {
  const double numY = in.record.numY();
  if (numY <= 0.01) return WithText(kDash);
  return WithText(NumberText((in.header.offsetY() + numY) + 0.5, 0));
}

ColumnCell YesOrDash(const RuleInput& in) { return WithText(in.record.flag1() ? "Yes" : kDash); }

// Code byte to rule; a byte without a rule is no column code.
using RuleTable = std::array<Rule, 256>;

const RuleTable& Rules() {
  static const RuleTable table = [] {
    const std::pair<char, Rule> rules[] = {
        {'a', RecordNumber},
        {'b', GroupKey},
        {'c', Text(&JobRecord::textC)},
        {'d', Integer(&JobRecord::intD)},
        {'e', OnNumK(DistanceFromReference)},
        {'f', ThreeDecimals(&JobRecord::numF)},
        {'g', Text(&JobRecord::textG)},
        {'h', ThreeDecimals(&JobRecord::numH)},
        {'i', ThreeDecimals(&JobRecord::numI)},
        {'j', OnNumK(DifferenceToReference)},
        {'k', OnNumK(PlainNumK)},
        {'l', Count},
        {'m', ThreeDecimals(&JobRecord::numM)},
        {'n', ThreeDecimals(&JobRecord::numN)},
        {'o', ThreeDecimals(&JobRecord::numO)},
        {'p', ThreeDecimals(&JobRecord::numP)},
        {'q', EmptyText},
        {'r', BorderOnly},
        {'s', DiameterAndRadius},
        {'t', ThreeDecimals(&JobRecord::numT)},
        {'u', ThreeDecimals(&JobRecord::numU)},
        {'v', ThreeDecimals(&JobRecord::numV)},
        {'w', Text(&JobRecord::textW)},
        {'x', ShiftedDifference},
        {'y', RoundedY},
        {'z', Integer(&JobRecord::intZ)},
        {'1', YesOrDash},
        {'2', TextOrDash(&JobRecord::text2)},
        {'3', TextOrDash(&JobRecord::text3)},
        {'4', TextOrDash(&JobRecord::text4)},
        {'5', Text(&JobRecord::text5)},
        {'6', Text(&JobRecord::text6)},
        {'7', Text(&JobRecord::text78)},
        {'8', Text(&JobRecord::text78)},
    };
    RuleTable byByte;
    for (const auto& [code, rule] : rules) byByte[static_cast<unsigned char>(code)] = rule;
    return byByte;
  }();
  return table;
}

const Rule& RuleOf(char code) { return Rules()[static_cast<unsigned char>(code)]; }

}  // namespace

bool IsColumnCode(char code) { return static_cast<bool>(RuleOf(code)); }

ColumnCell ApplyColumnCode(char code, const JobRecord& record, const JobHeader& header, RunState& state) {
  const Rule& rule = RuleOf(code);
  if (!rule) return {};
  return rule(RuleInput{record, header, state});
}

std::vector<PlacedCell> RecordColumns(std::string_view layout, const JobRecord& record, const JobHeader& header,
                                      RunState& state) {
  std::vector<PlacedCell> cells;
  std::int32_t column = 0;
  for (char code : layout) {
    ColumnCell cell = ApplyColumnCode(code, record, header, state);
    if (cell.kind == ColumnKind::NotAColumn) continue;
    cells.push_back({++column, std::move(cell)});
  }
  return cells;
}

std::int32_t TotalColumn(std::string_view layout) {
  std::int32_t column = 0;
  for (char code : layout) {
    if (!IsColumnCode(code)) continue;
    ++column;
    if (code == 'l') return column;
  }
  return 0;
}

}  // namespace qy::selpost
