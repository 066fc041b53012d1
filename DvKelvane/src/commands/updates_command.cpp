// updates A B C D [--include 5,7]: the update descriptions of one product.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "record_printer.h"
#include "textcodec/utf16.h"

namespace dvkelvane {
namespace {

using textcodec::Utf16ToUtf8;

constexpr int kIncludeType5 = 1;
constexpr int kIncludeType7 = 2;

struct UpdatesArguments {
  std::string parts[4];
  std::vector<std::string> include;
};

int IncludeFlags(const std::vector<std::string>& types) {
  int flags = 0;
  for (const auto& type : types) flags |= type == "5" ? kIncludeType5 : kIncludeType7;
  return flags;
}

using DetailColumn = Column<DRVL_SDS::UpdateDetail>;

// A column of the field member, in UTF-8.
DetailColumn Field(const char* header, const char* member,
                   DRVL_SDS::DvWString DRVL_SDS::UpdateDetail::*field) {
  return {header, member,
          [field](const DRVL_SDS::UpdateDetail& detail) { return Utf16ToUtf8(detail.*field); }};
}

// The table shows what a person chooses by; --json adds the texts and addresses.
const std::vector<DetailColumn>& DetailColumns() {
  using Detail = DRVL_SDS::UpdateDetail;
  static const std::vector<DetailColumn> columns = {
      Field("Id", "id", &Detail::id),
      Field("Type", "type", &Detail::type),
      Field("Name", "name", &Detail::name),
      Field("Display name", "displayName", &Detail::displayName),
      Field("Severity", "severity", &Detail::severity),
      Field("Released", "releaseDate", &Detail::releaseDate),
      Field("", "shortDesc", &Detail::shortDesc),
      Field("", "relNotesUrl", &Detail::relNotesUrl),
      Field("File", "fileName", &Detail::fileName),
      Field("File type", "fileType", &Detail::fileType),
      Field("", "fileUrl", &Detail::fileUrl),
      Field("Size", "fileSize", &Detail::fileSize),
  };
  return columns;
}

int ListUpdates(Session& session, const UpdatesArguments& args) {
  const int flags = IncludeFlags(args.include);
  DRVL_SDS::DvWString parts[4];
  for (int i = 0; i < 4; ++i) parts[i] = textcodec::Utf8ToUtf16(args.parts[i]);
  const std::string upi =
      args.parts[0] + "&" + args.parts[1] + "&" + args.parts[2] + "&" + args.parts[3];
  std::vector<DRVL_SDS::UpdateDetail> details;
  session.Calling("GetUpdateDetails(" + Quoted(upi) + ", include flags " + std::to_string(flags) +
                  ")");
  if (!session.db().GetUpdateDetails(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                     parts[3].c_str(), flags, details)) {
    return session.ReportFalse("a part holds \"&\"");
  }
  return PrintRecords(session, DetailColumns(), details,
                      Counted(details.size(), "update", "updates") + " of " + upi);
}

}  // namespace

void AddUpdatesCommand(CLI::App& app, Invocation& invocation) {
  auto args = std::make_shared<UpdatesArguments>();
  CLI::App* updates =
      app.add_subcommand("updates", "List the update descriptions of the product A&B&C&D");
  updates->add_option("A", args->parts[0], "First part of the product's UPI text")->required();
  updates->add_option("B", args->parts[1], "Second part")->required();
  updates->add_option("C", args->parts[2], "Third part")->required();
  updates->add_option("D", args->parts[3], "Fourth part")->required();
  updates
      ->add_option("--include,-i", args->include,
                   "Also list the assets of these types: 5, 7 or 5,7")
      ->type_name("TYPES")
      ->delimiter(',')
      ->check(CLI::IsMember({"5", "7"}));
  SetExamples(*updates,
              "DvKelvane updates Dravolin Tool 2.0 en\nDvKelvane updates Dravolin Tool 2.0 en "
              "--include 5,7",
              "Lists the assets whose \"upi\" is A&B&C&D, with the first of their files.\n"
              "Assets of type 5 and 7 are listed only with --include; assets in state 14 or -1\n"
              "never are. --json adds each short description, release-notes address and file\n"
              "address.");
  SetAction(*updates, invocation, [args](Session& session) { return ListUpdates(session, *args); });
}

}  // namespace dvkelvane
