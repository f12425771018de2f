#pragma once
// The drawing on screen and its takeoff as the export payload reads them: the window's fields
// gathered into one `ExportSnapshot`, and each selection group read by the payload's fallbacks.
// Plain data; no widgets.
#include <optional>

#include <QString>

#include "app/drawing/scene_state.h"
#include "cad_engine/reports/export_payload.h"

namespace velkora::app {

// One selection group as the payload reads it. A group that came back from a project package may
// hold values of other forms than the tools write (a name that is a number, a marker point with a
// null, an index that is no integer); they are read by the payload's fallbacks: the name as text,
// such points skipped, such an index list counted but given no length. Throws
// std::invalid_argument (Turkish message) when "handles", "points" or "seg_idx" is present but no
// list, which no fallback covers.
reports::ExportGroupInput export_group_input(const SelectionGroup& group);

// What the payload is built from: `current_path` (the drawing on screen, none when no drawing
// was opened), the unit label, the load report, the full line buffer, every selection group in
// list order and the last calculation. Copies only the small parts; the line buffer is shared
// read-only. Throws as export_group_input does.
reports::ExportSnapshot export_snapshot(const SceneState& scene, const std::optional<QString>& current_path);

}  // namespace velkora::app
