// The pieces of HTML the sections share.
#include "PageParts.h"

#include "Text.h"

std::string Swatch(const char* colour) {
  // Only the background is set inline; the square's size and shape are left to the sw class.
  return std::string("<i class=\"sw\" style=\"background:") + colour + "\"></i>";
}

std::string LegendEntry(const char* colour, const std::string& text) {
  // The text goes in as given, so the caller must escape it, unlike SubHeading, which escapes its
  // title.
  return "<span>" + Swatch(colour) + text + "</span>";
}

std::string DashedEntry(const std::string& text) {
  return "<span><i class=\"dash\"></i>" + text + "</span>";
}

std::string SubHeading(const std::string& title) {
  return "<h3 style=\"margin-top:14px\">" + Html(title) + "</h3>";
}

std::string LogBox(const TFileLog& log) {
  std::string s = "<pre class=\"log\">";
  for (std::size_t i = 0; i < log.Lines.size(); ++i) {
    if (i) s += "\n";
    // Only the line at NamedLine is bolded. If NamedLine is past the end, no line is.
    if (i == log.NamedLine) s += "<b>";
    AppendHtml(s, log.Lines[i]);
    if (i == log.NamedLine) s += "</b>";
  }
  return s + "</pre>";
}
