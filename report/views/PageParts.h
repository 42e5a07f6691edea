// The page's sections, each one <section> with the id the page's head links to, in the page's
// order (HtmlReport.cpp); and the pieces of HTML they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReportData.h"

// SummarySection.cpp: the cards, and the lists of kept lines under them.
void SummarySection(std::string& s, const TReportData& r);
// FigureSections.cpp: what the log's figures show.
void CoverageSection(std::string& s, const TReportData& r);
void TimelineSection(std::string& s, const TReportData& r);
void TimingSection(std::string& s, const TReportData& r);
void PhaseSection(std::string& s, const TReportData& r);
// FileSections.cpp: the folder's files and the notes.
void SavedSection(std::string& s, const TReportData& r);
void DropsSection(std::string& s, const TReportData& r);
void NotesSection(std::string& s, const TReportData& r);

// A colour's square, for tables and legends.
std::string Swatch(const char* colour);
// A legend's entry: a colour's square and its words, or the dashed line and its words.
std::string LegendEntry(const char* colour, const std::string& text);
std::string DashedEntry(const std::string& text);
// A heading inside a section.
std::string SubHeading(const std::string& title);
// Log lines in a box, the line that names the file marked.
std::string LogBox(const TFileLog& log);
