#include "manual_page.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "command_tree.h"

namespace dvk_docs {
namespace {

// Text as roff prints it: backslashes and dashes escaped (a dash is a minus sign, as the
// options and examples need when copied), no line that starts as a request would.
std::string Escaped(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + separator.size();
  }
}

std::string Trimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \n");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \n") - start + 1);
}

// A paragraph in fill mode: its lines run together.
void Paragraph(std::ostream& page, const std::string& text) {
  std::string joined;
  for (const std::string& line : Split(Trimmed(text), "\n")) {
    joined += (joined.empty() ? "" : " ") + Trimmed(line);
  }
  if (!joined.empty()) page << ".PP\n" << Escaped(joined) << "\n";
}

// "Examples:" or "Exit codes: 0 success, ...": a label that ends in a colon, before the
// first full stop.
bool SplitLabel(const std::string& first_line, std::string& label, std::string& rest) {
  const std::size_t colon = first_line.find(':');
  if (colon == std::string::npos || colon == 0 || colon > 24) return false;
  label = first_line.substr(0, colon);
  if (!std::isupper(static_cast<unsigned char>(label[0])) ||
      label.find_first_of(".,") != std::string::npos) {
    return false;
  }
  rest = Trimmed(first_line.substr(colon + 1));
  return true;
}

// A footer of the help: paragraphs apart by blank lines; a labelled paragraph ("Example:"
// and command lines indented by two blanks) is a section of the page at the top level, a
// bold label below it.
void Footer(std::ostream& page, const std::string& footer, bool top) {
  for (const std::string& paragraph : Split(footer, "\n\n")) {
    const std::vector<std::string> lines = Split(Trimmed(paragraph), "\n");
    std::string label, rest;
    if (lines.empty() || !SplitLabel(lines.front(), label, rest)) {
      Paragraph(page, paragraph);
      continue;
    }
    if (top) {
      std::string upper = label;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      page << ".SH \"" << upper << "\"\n";
    } else {
      page << ".PP\n\\fB" << Escaped(label) << ":\\fR\n";
    }
    std::string text = rest;
    std::vector<std::string> commands;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].compare(0, 2, "  ") == 0) {
        commands.push_back(Trimmed(lines[i]));
      } else {
        text += " " + Trimmed(lines[i]);
      }
    }
    if (!Trimmed(text).empty()) page << (top ? "" : ".br\n") << Escaped(Trimmed(text)) << "\n";
    if (!commands.empty()) {
      page << ".RS\n.nf\n";
      for (const std::string& command : commands) page << Escaped(command) << "\n";
      page << ".fi\n.RE\n";
    }
  }
}

std::string Usage(const CLI::App& app, const std::string& program) {
  std::string usage = "\\fB" + Escaped(program);
  const std::string words = CommandWords(app);
  if (!words.empty()) usage += " " + Escaped(words);
  usage += "\\fR";
  if (!ShownOptions(app, false).empty()) usage += " [\\fIOPTIONS\\fR]";
  for (const CLI::Option* positional : ShownOptions(app, true)) {
    const std::string name = "\\fI" + Escaped(positional->get_name()) + "\\fR";
    usage += " " + (positional->get_required() ? name : "[" + name + "]");
  }
  if (!ShownSubcommands(app).empty()) usage += " \\fICOMMAND\\fR";
  return usage;
}

// A subcommand's own --help is said once, at the top.
void Options(std::ostream& page, const CLI::App& app) {
  for (const bool positional : {true, false}) {
    for (const CLI::Option* option : ShownOptions(app, positional)) {
      if (app.get_parent() != nullptr && option == app.get_help_ptr()) continue;
      page << ".TP\n";
      if (positional) {
        page << "\\fI" << Escaped(option->get_name()) << "\\fR\n";
      } else {
        std::string names;
        for (const std::string& name : OptionNames(*option)) {
          names += (names.empty() ? "" : ", ") + std::string("\\fB") + Escaped(name) + "\\fR";
        }
        const std::string value = ValueName(*option);
        page << names << (value.empty() ? "" : " \\fI" + Escaped(value) + "\\fR") << "\n";
      }
      page << Escaped(option->get_description()) << "\n";
    }
  }
}

void Command(std::ostream& page, const CLI::App& app, const std::string& program) {
  page << ".SS \"" << Usage(app, program) << "\"\n";
  for (const std::string& line : Split(Trimmed(app.get_description()), "\n")) Paragraph(page, line);
  Options(page, app);
  Footer(page, app.get_footer(), false);
  for (const CLI::App* sub : ShownSubcommands(app)) Command(page, *sub, program);
}

// The NAME line's summary: the description's first sentence, without a leading
// "Program: ", starting in lower case.
std::string Summary(const CLI::App& app, const std::string& program) {
  std::string summary = Split(Trimmed(app.get_description()), "\n").front();
  if (summary.compare(0, program.size() + 2, program + ": ") == 0) {
    summary.erase(0, program.size() + 2);
  }
  if (!summary.empty() && summary.back() == '.') summary.pop_back();
  if (summary.size() > 1 && std::islower(static_cast<unsigned char>(summary[1]))) {
    summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
  }
  return summary;
}

}  // namespace

std::string ManualPage(const CLI::App& app, const PageHeading& heading) {
  std::ostringstream page;
  std::string title = heading.program;
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  page << ".\\\" Made from the program's command line by DvkCommandLineDocs; do not edit.\n"
       << ".TH \"" << title << "\" \"" << heading.section << "\" \"\" \"" << heading.source
       << "\" \"" << heading.manual
       << "\"\n"
       // Left-aligned and unhyphenated: names and paths stay whole.
       << ".nh\n.ad l\n"
       << ".SH NAME\n"
       << Escaped(heading.program) << " \\- " << Escaped(Summary(app, heading.program)) << "\n"
       << ".SH SYNOPSIS\n"
       << Usage(app, heading.program) << "\n"
       << ".SH DESCRIPTION\n";
  // A first line "Program: what it is" is the NAME line already.
  std::vector<std::string> description = Split(Trimmed(app.get_description()), "\n");
  if (description.size() > 1 && description.front().rfind(heading.program + ": ", 0) == 0) {
    description.erase(description.begin());
  }
  for (const std::string& line : description) Paragraph(page, line);
  page << ".SH OPTIONS\n";
  Options(page, app);
  const std::vector<const CLI::App*> commands = ShownSubcommands(app);
  if (!commands.empty()) {
    page << ".SH COMMANDS\n";
    for (const CLI::App* command : commands) Command(page, *command, heading.program);
  }
  Footer(page, app.get_footer(), true);
  if (!heading.see_also.empty()) page << ".SH \"SEE ALSO\"\n" << heading.see_also << "\n";
  return page.str();
}

}  // namespace dvk_docs
