// updates A B C D [--exclude 5,7]: the update descriptions of one product.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "record_printer.h"

namespace dvkelvane {
namespace {

// parts holds A, B, C and D in that order; exclude holds single types, already split at the
// commas.
struct UpdatesArguments {
  std::string parts[4];
  std::vector<std::string> exclude;
};

// Every type is listed unless excluded.
int IncludeFlags(const std::vector<std::string>& excluded) {
  // Starts with every flag set and clears one for each excluded type, so types other than 5 and 7
  // stay listed. Naming a type twice changes nothing, as its flag is already clear.
  int flags = operations::kAllUpdateTypes;
  for (const auto& type : excluded) {
    // Whatever is not "5" counts as 7. This holds because the option's check lets only these two
    // texts through; a further type needs a change in both places.
    flags &= ~(type == "5" ? operations::kIncludeType5 : operations::kIncludeType7);
  }
  return flags;
}

using UpdateColumn = Column<operations::UpdateRecord>;

// A column of the field member.
UpdateColumn Field(const char* header, const char* member,
                   std::string operations::UpdateRecord::*field) {
  // The lambda copies the pointer to member, so it stays valid after this function returns, and
  // one function serves all the columns.
  return {header, member,
          [field](const operations::UpdateRecord& update) { return update.*field; }};
}

// The table shows what a person chooses by; --json adds the texts and addresses.
const std::vector<UpdateColumn>& UpdateColumns() {
  using Update = operations::UpdateRecord;
  // An empty header marks a member kept out of the table: the short description and the two
  // addresses. The order of the entries is the order of the columns.
  static const std::vector<UpdateColumn> columns = {
      Field("Id", "id", &Update::id),
      Field("Type", "type", &Update::type),
      Field("Name", "name", &Update::name),
      Field("Display name", "displayName", &Update::display_name),
      Field("Severity", "severity", &Update::severity),
      Field("Released", "releaseDate", &Update::release_date),
      Field("", "shortDesc", &Update::short_desc),
      Field("", "relNotesUrl", &Update::rel_notes_url),
      Field("File", "fileName", &Update::file_name),
      Field("File type", "fileType", &Update::file_type),
      Field("", "fileUrl", &Update::file_url),
      Field("Size", "fileSize", &Update::file_size),
  };
  return columns;
}

int ListUpdates(Session& session, const UpdatesArguments& args) {
  // The braces fill the record by position, so the parts must stand in the order in which
  // ProductInfo declares its members.
  const DRVL_SDS::ProductInfo product{args.parts[0], args.parts[1], args.parts[2], args.parts[3]};
  const auto updates = session.ops().ListUpdates(product, IncludeFlags(args.exclude));
  if (!updates.ok) return session.ReportFailure(updates);
  // Used only for the summary, which ends in a text like "of Dravolin&Tool&2.0&en"; the request
  // itself takes the separate parts.
  const std::string upi =
      args.parts[0] + "&" + args.parts[1] + "&" + args.parts[2] + "&" + args.parts[3];
  return PrintRecords(session, UpdateColumns(), updates.value,
                      Counted(updates.value.size(), "update", "updates") + " of " + upi);
}

}  // namespace

void AddUpdatesCommand(CLI::App& app, Invocation& invocation) {
  auto args = std::make_shared<UpdatesArguments>();
  CLI::App* updates =
      app.add_subcommand("updates", "List the update descriptions of the product A&B&C&D");
  // The four parts are required but, unlike those of products add, not checked with NonEmpty: an
  // empty text given as "" is passed on as it is.
  updates->add_option("A", args->parts[0], "First part of the product's UPI text")->required();
  updates->add_option("B", args->parts[1], "Second part")->required();
  updates->add_option("C", args->parts[2], "Third part")->required();
  updates->add_option("D", args->parts[3], "Fourth part")->required();
  // The delimiter splits before the check runs, so 5,7 is tested as "5" and "7", and 5,6 is
  // refused because of its second piece.
  updates
      ->add_option("--exclude,-x", args->exclude,
                   "Leave out the assets of these types: 5, 7 or 5,7")
      ->type_name("TYPES")
      ->delimiter(',')
      ->check(CLI::IsMember({"5", "7"}));
  SetExamples(*updates,
              "DvKelvane updates Dravolin Tool 2.0 en\nDvKelvane updates Dravolin Tool 2.0 en "
              "--exclude 7",
              "Lists the assets whose \"upi\" is A&B&C&D, with the first of their files: those\n"
              "of every type (5 and 7 included) unless --exclude leaves some out, never those\n"
              "in state 14 or -1. The page lists the same. --json adds each short description,\n"
              "release-notes address and file address.");
  SetAction(*updates, invocation, [args](Session& session) { return ListUpdates(session, *args); });
}

}  // namespace dvkelvane
