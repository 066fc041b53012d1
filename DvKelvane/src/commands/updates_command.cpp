// updates A B C D [--include 5,7]: the update descriptions of one product.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "text_table.h"
#include "utf16_text.h"

namespace dvkelvane {
namespace {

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

struct DetailField {
  const char* name;
  DRVL_SDS::DvWString DRVL_SDS::UpdateDetail::*member;
};

const DetailField kDetailFields[] = {
    {"id", &DRVL_SDS::UpdateDetail::id},
    {"name", &DRVL_SDS::UpdateDetail::name},
    {"displayName", &DRVL_SDS::UpdateDetail::displayName},
    {"severity", &DRVL_SDS::UpdateDetail::severity},
    {"type", &DRVL_SDS::UpdateDetail::type},
    {"releaseDate", &DRVL_SDS::UpdateDetail::releaseDate},
    {"shortDesc", &DRVL_SDS::UpdateDetail::shortDesc},
    {"relNotesUrl", &DRVL_SDS::UpdateDetail::relNotesUrl},
    {"fileName", &DRVL_SDS::UpdateDetail::fileName},
    {"fileType", &DRVL_SDS::UpdateDetail::fileType},
    {"fileUrl", &DRVL_SDS::UpdateDetail::fileUrl},
    {"fileSize", &DRVL_SDS::UpdateDetail::fileSize},
};

int ListUpdates(Session& session, const UpdatesArguments& args) {
  const int flags = IncludeFlags(args.include);
  DRVL_SDS::DvWString parts[4];
  for (int i = 0; i < 4; ++i) parts[i] = Utf8ToUtf16(args.parts[i]);
  const std::string upi =
      args.parts[0] + "&" + args.parts[1] + "&" + args.parts[2] + "&" + args.parts[3];
  std::vector<DRVL_SDS::UpdateDetail> details;
  session.Calling("GetUpdateDetails(" + Quoted(upi) + ", include flags " + std::to_string(flags) +
                  ")");
  if (!session.db().GetUpdateDetails(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                     parts[3].c_str(), flags, details)) {
    return session.ReportFalse("the service refused the query on \"_Asset\"");
  }
  if (session.json()) {
    Json::Value list(Json::arrayValue);
    for (const auto& detail : details) {
      Json::Value entry(Json::objectValue);
      for (const auto& field : kDetailFields) {
        entry[field.name] = Utf16ToUtf8(detail.*field.member);
      }
      list.append(entry);
    }
    return session.PrintJson(list);
  }
  TextTable table(
      {"Id", "Type", "Name", "Display name", "Severity", "Released", "File", "File type", "Size"});
  for (const auto& detail : details) {
    table.AddRow({Utf16ToUtf8(detail.id), Utf16ToUtf8(detail.type), Utf16ToUtf8(detail.name),
                  Utf16ToUtf8(detail.displayName), Utf16ToUtf8(detail.severity),
                  Utf16ToUtf8(detail.releaseDate), Utf16ToUtf8(detail.fileName),
                  Utf16ToUtf8(detail.fileType), Utf16ToUtf8(detail.fileSize)});
  }
  table.Print(session.out());
  session.out() << details.size() << (details.size() == 1 ? " update" : " updates") << " of " << upi
                << '\n';
  return kExitSuccess;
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
