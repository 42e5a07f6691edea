// The plot of the last saved block.
#include "BlockPlot.h"

std::string BlockPlotCaption(const TLastSaved& last) {
  if (last.Name.empty()) return "No block saved yet";
  // The noun follows the count: 1 gives "1 zero", while 0 or 4 give "0 zeros" and "4 zeros"; the
  // run count below is worded the same way.
  std::string text =
      last.Name + ": " + std::to_string(last.Zeros) + (last.Zeros == 1 ? " zero" : " zeros");
  if (last.Picture) {
    const std::size_t runs = last.Picture->Runs.size();
    text += " in " + std::to_string(runs) + (runs == 1 ? " run" : " runs");
  }
  return text;
}

TPlotData BlockPlotData(const TLastSaved& last) {
  TPlotData data;
  // Without a picture the frame stays default-built, with no samples and no columns or marks, so
  // the plot has nothing to draw.
  if (!last.Picture) return data;
  const TBlockPicture& p = *last.Picture;
  data.Samples = p.Samples;
  data.Columns.reserve(p.Columns.size());
  // Each column keeps only its two bounds, in the picture's order.
  for (const TEnvelopeColumn& c : p.Columns) data.Columns.push_back({c.Min, c.Max});
  data.Low = p.Low;
  data.High = p.High;
  data.Marks.reserve(p.Runs.size());
  for (const TZeroRun& r : p.Runs) data.Marks.push_back({r.Position, r.Length});
  return data;
}
