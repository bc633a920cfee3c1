// The index of definitions and calls with their places.
#include "frontend/source_index.h"

#include "frontend/errors.h"
#include "frontend/front_end.h"
#include "model/symbols.h"

namespace vesk {

namespace {

// The span of the current pass's sources from `from` up to `to`; empty when `to` stands
// in another source or before `from`.
SourceSpan SpanOf(const SourcePoint& from, const SourcePoint& to) {
  ErrorPlace place = PlaceOf(from);
  SourceSpan span;
  span.text = place.text;
  span.file = place.file;
  span.line = from.line;
  span.column = place.column;
  bool after = to.source == from.source &&
               (to.line > from.line || (to.line == from.line && to.column >= from.column));
  span.endLine = after ? to.line : from.line;
  span.endColumn = after ? to.column : place.column;
  return span;
}

bool gRecordDefinitions = false;

}  // namespace

SourceIndex& Sources() { return gFrontEnd.sources; }

void RecordDefinitions(bool on) { gRecordDefinitions = on; }

void NoteSource(SourceKind kind, Addr name, uint32_t argc, const SourcePoint& start,
                bool resolved) {
  if (kind != SourceKind::Call && !gRecordDefinitions) return;
  SourceEntry entry;
  entry.kind = kind;
  entry.name.assign(NameText(name), NameLength(name));
  entry.argc = argc;
  SourcePoint nameEnd = start;
  nameEnd.column += NameLength(name);
  entry.nameSpan = SpanOf(start, nameEnd);
  entry.whole = SpanOf(start, CurToken().start);
  entry.resolved = resolved;
  gFrontEnd.sources.entries.push_back(std::move(entry));
}

void NoteConstantName(const SourcePoint& at) { gFrontEnd.sources.constantName = at; }

SourcePoint ConstantNamePoint() { return gFrontEnd.sources.constantName; }

}  // namespace vesk
