// assets list|get|add|replace|state|remove: the assets of "_Asset", keyed TYPE&ID.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "json_text.h"
#include "record_json.h"
#include "record_printer.h"

namespace dvkelvane {
namespace {

constexpr std::size_t kDocumentColumnWidth = 60;

// Shared by the commands that work on one asset. Each fills just the members it registers as
// arguments; the others stay empty.
struct AssetArguments {
  std::string type;
  std::string id;
  std::string state;
  std::string document;  // inline, @file or -
};

// assets list: everything, or one page of it.
struct ListArguments {
  std::string type;
  std::string state;
  std::size_t limit = 0;  // 0: every asset
  // Works with or without a limit; empty when --after is not given.
  std::string after;
};

// The members that --json adds to a change of one asset.
Json::Value AssetDetails(const std::string& type, const std::string& id) {
  Json::Value details(Json::objectValue);
  details["type"] = type;
  details["id"] = id;
  return details;
}

// A key as it can be pasted into a shell: in single quotes unless it needs none.
std::string ShellQuoted(const std::string& text) {
  // An empty text is not plain, so it comes out as '' and still counts as an argument.
  bool plain = !text.empty();
  for (char c : text) {
    // The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can
    // be.
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string("-_.,/:=+@%").find(c) == std::string::npos)
      plain = false;
  }
  if (plain) return text;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'. A key such as 5&U100 needs the
  // quotes because a shell would run the part before the & in the background.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// CLI11 fills positionals in the order they are added, so a command calls this before adding its
// own, as for TYPE ID DOCUMENT. The options write into args during the parse, so args must live
// until then.
void AddKeyArguments(CLI::App& command, AssetArguments& args) {
  command.add_option("TYPE", args.type, "The asset's type, e.g. 5 for an update")
      ->required()
      ->check(NonEmpty());
  command.add_option("ID", args.id, "The asset's identifier")->required()->check(NonEmpty());
}

// Gives "" for a missing member or one that is not a string. The object check comes first because
// JsonCpp does not allow a lookup by name in, say, an array or a number.
std::string MemberText(const Json::Value& document, const char* name) {
  if (!document.isObject()) return "";
  const Json::Value& member = document[name];
  return member.isString() ? member.asString() : "";
}

using AssetColumn = Column<DRVL_SDS::AssetInfo>;

// Built on the first call and then shared; the reference stays good until the program ends.
const std::vector<AssetColumn>& AssetColumns() {
  static const std::vector<AssetColumn> columns = {
      {"Type", "type", [](const DRVL_SDS::AssetInfo& asset) { return asset.type; }},
      {"Id", "id", [](const DRVL_SDS::AssetInfo& asset) { return asset.id; }},
      {"State", "state", [](const DRVL_SDS::AssetInfo& asset) { return asset.state; }},
      {"UPI", "",
       [](const DRVL_SDS::AssetInfo& asset) {
         Json::Value document;
         // The result is not looked at: MemberText leaves the cell empty unless there is an object
         // with a string "upi".
         ParseDocument(asset.documentJson, document);
         return MemberText(document, "upi");
       }},
      {"Document", "document",
       [](const DRVL_SDS::AssetInfo& asset) {
         // This text is cut to the column's width; the function after it hands the uncut document
         // to DocumentOrText.
         return Abbreviate(asset.documentJson, kDocumentColumnWidth);
       },
       [](const DRVL_SDS::AssetInfo& asset) { return DocumentOrText(asset.documentJson); }},
  };
  return columns;
}

int ListAssets(Session& session, const ListArguments& args) {
  operations::AssetFilter filter;
  filter.type = args.type;
  filter.state = args.state;
  // Zero can only mean that --limit was not given, since the option's range starts at 1. Both ways
  // honour the filter and the --after key.
  if (args.limit == 0) {
    const auto assets = session.ops().ListAssets(filter, args.after);
    if (!assets.ok) return session.ReportFailure(assets);
    return PrintRecords(session, AssetColumns(), assets.value,
                        Counted(assets.value.size(), "asset", "assets"));
  }
  operations::PageRequest request;
  request.limit = args.limit;
  request.after = args.after;
  const auto page = session.ops().ListAssetsPage(filter, request);
  if (!page.ok) return session.ReportFailure(page);
  std::string count_line = Counted(page.value.records.size(), "asset", "assets");
  if (page.value.end) {
    count_line += ", the last of the list.";
  } else {
    // The last key of this page is where the next one starts, exclusive. It is quoted because it
    // contains an &: after 5&U00500 the line ends in --after '5&U00500', ready to paste.
    count_line += "; the next page: --after " + ShellQuoted(page.value.last_key);
  }
  return PrintRecords(session, AssetColumns(), page.value.records, count_line);
}

int GetAsset(Session& session, const AssetArguments& args) {
  const auto found = session.ops().GetAsset(args.type, args.id);
  if (!found.ok) return session.ReportFailure(found);
  const DRVL_SDS::AssetInfo& asset = found.value;
  // With --json the asset is one JSON value and nothing else may be printed, so this returns
  // before the table and the indented document.
  if (session.json()) return session.PrintJson(AssetJson(asset));
  TextTable table({"Type", "Id", "State"});
  table.AddRow({asset.type, asset.id, asset.state});
  table.Print(session.out());
  session.out() << PrettyJson(DocumentOrText(asset.documentJson)) << '\n';
  return kExitSuccess;
}

int StoreAsset(Session& session, const AssetArguments& args, bool replace) {
  std::string text;
  Json::Value document;
  // ReadJsonArgument has already reported what is wrong, so only the exit code is left to give.
  if (!ReadJsonArgument(session, "DOCUMENT", args.document, text, document)) return kExitUsage;
  if (!document.isObject()) {
    return session.ReportUsage("DOCUMENT must be a JSON object, such as {\"upi\":\"A&B&C&D\"}.");
  }
  // The members go id first, then type, the reverse of the command line's order; both are strings,
  // so a swap would compile. The document goes on as the text that was read; the parsed value
  // serves only the check above.
  const DRVL_SDS::AssetInfo asset{args.id, args.type, args.state, text};
  Json::Value details = AssetDetails(args.type, args.id);
  details["state"] = args.state;
  // Only the chosen operation runs, because the conditional evaluates one branch. ReportChange
  // then settles whether the sentence and the details are used: a failed result drops both.
  return ReportChange(
      session, replace ? session.ops().ReplaceAsset(asset) : session.ops().AddAsset(asset),
      std::string(replace ? "Replaced" : "Added") + " asset " + args.type + "&" + args.id + ".",
      details);
}

}  // namespace

// Registers the commands without running any. Each argument struct is a shared_ptr because CLI11
// writes into it during the parse, long after this function has returned; the copy captured by the
// command's action keeps it alive until then and while the action runs. Capturing it by reference
// would leave the action with a dangling local.
void AddAssetCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* assets = app.add_subcommand(
      "assets", "List, read, add, replace, change and remove assets (collection \"_Asset\")");
  // Exactly one subcommand must follow, so "assets" alone is a usage error.
  assets->require_subcommand(1);
  SetExamples(*assets, "DvKelvane assets list --type 5\nDvKelvane assets get 5 U100");

  auto filters = std::make_shared<ListArguments>();
  CLI::App* list =
      assets->add_subcommand("list", "List the assets, optionally of one type or state");
  list->add_option("--type", filters->type, "Only assets of this type")->type_name("TYPE");
  list->add_option("--state", filters->state, "Only assets in this state")->type_name("STATE");
  // Both ends of the range are allowed. CLI11 appends a validator's description to the type name,
  // so an empty one leaves the help showing just N.
  list->add_option("--limit", filters->limit, "Only one page of at most N assets")
      ->type_name("N")
      ->check(CLI::Range(std::size_t{1}, operations::kMaxPageSize).description(""));
  list->add_option("--after", filters->after,
                   "Only the assets whose keys (TYPE&ID) come after KEY in byte order; with "
                   "--limit, the page after the one that ended at KEY")
      ->type_name("KEY");
  SetExamples(*list,
              "DvKelvane assets list --type 5 --state 2\n"
              "DvKelvane assets list --limit 500\n"
              "DvKelvane assets list --limit 500 --after '5&U00500'",
              "Lists in byte order of the keys TYPE&ID, every asset however many there are: the\n"
              "manager asks for them a page at a time. --limit N gives one page of N (at most\n" +
                  std::to_string(operations::kMaxPageSize) +
                  ") and names the --after KEY of the next page.");
  SetAction(*list, invocation,
            [filters](Session& session) { return ListAssets(session, *filters); });

  auto read = std::make_shared<AssetArguments>();
  CLI::App* get = assets->add_subcommand("get", "Show one asset and its document");
  AddKeyArguments(*get, *read);
  SetExamples(*get, "DvKelvane assets get 5 U100");
  SetAction(*get, invocation, [read](Session& session) { return GetAsset(session, *read); });

  // False comes first, so "add" is registered, and listed in the help, before "replace". Each pass
  // makes its own argument struct.
  for (const bool replace : {false, true}) {
    auto stored = std::make_shared<AssetArguments>();
    CLI::App* command =
        replace ? assets->add_subcommand(
                      "replace", "Replace the asset TYPE&ID: remove it, then add the new document")
                : assets->add_subcommand("add", "Add an asset under the key TYPE&ID");
    AddKeyArguments(*command, *stored);
    // Not required, unlike STATE of "assets state". Left out, it passes an empty state on, for
    // "replace" too: the old asset's state is not looked up here.
    command->add_option("--state,-s", stored->state, "The asset's state (default: empty)")
        ->type_name("STATE");
    command
        ->add_option("DOCUMENT", stored->document,
                     "The asset's JSON object: the text itself, @FILE, or - for standard input; "
                     "its \"id\", \"type\" and \"state\" are set from the arguments")
        ->required();
    SetExamples(*command,
                std::string("DvKelvane assets ") + (replace ? "replace" : "add") +
                    " 5 U100 --state 2 '{\"upi\":\"Dravolin&Tool&2.0&en\",\"updateId\":\"U100\","
                    "\"name\":\"Fix\"}'\nDvKelvane assets " +
                    (replace ? "replace" : "add") + " 5 U100 --state 2 @update.json");
    // replace is captured by value because the loop variable is gone when the action runs.
    SetAction(*command, invocation, [stored, replace](Session& session) {
      return StoreAsset(session, *stored, replace);
    });
  }

  auto changed = std::make_shared<AssetArguments>();
  CLI::App* state = assets->add_subcommand("state", "Set the state of the asset TYPE&ID");
  AddKeyArguments(*state, *changed);
  // Added after the key arguments, which makes the order TYPE ID STATE: "5 U100 3" sets state 3.
  state->add_option("STATE", changed->state, "The new state")->required()->check(NonEmpty());
  SetExamples(*state, "DvKelvane assets state 5 U100 3");
  SetAction(*state, invocation, [changed](Session& session) {
    // Read when the action runs, not when it is registered; until the parse these members are
    // empty.
    Json::Value details = AssetDetails(changed->type, changed->id);
    details["state"] = changed->state;
    return ReportChange(session,
                        session.ops().SetAssetState(changed->type, changed->id, changed->state),
                        "Set the state of asset " + changed->type + "&" + changed->id + " to " +
                            changed->state + ".",
                        details);
  });

  auto removed = std::make_shared<AssetArguments>();
  CLI::App* remove = assets->add_subcommand("remove", "Remove the asset TYPE&ID");
  AddKeyArguments(*remove, *removed);
  SetExamples(*remove, "DvKelvane assets remove 5 U100");
  SetAction(*remove, invocation, [removed](Session& session) {
    // There is no prompt before the removal, and the details name only the key, as no state or
    // document is read first.
    return ReportChange(session, session.ops().RemoveAsset(removed->type, removed->id),
                        "Removed asset " + removed->type + "&" + removed->id + ".",
                        AssetDetails(removed->type, removed->id));
  });
}

}  // namespace dvkelvane
