#pragma once

#include <QCursor>

namespace loomstep {

// The editor's own cursors, drawn once at first use.
enum class TToolCursor : std::uint8_t { tcPipette, tcFill, tcZoomIn, tcZoomOut, tcCross, tcGradFill, tcAirbrush };
const QCursor& ToolCursor(TToolCursor Which);

}  // namespace loomstep
