// assets list|get|add|replace|state|remove: the assets of "_Asset", keyed TYPE&ID.
#include <memory>
#include <string>
#include <vector>

#include "commands/command_support.h"
#include "commands/commands.h"
#include "exit_codes.h"
#include "json_text.h"
#include "record_printer.h"

namespace dvkelvane {
namespace {

constexpr std::size_t kDocumentColumnWidth = 60;

struct AssetArguments {
  std::string type;
  std::string id;
  std::string state;
  std::string document;  // inline, @file or -
};

std::string AssetLabel(const std::string& type, const std::string& id) {
  return "type " + Quoted(type) + ", id " + Quoted(id);
}

void AddKeyArguments(CLI::App& command, AssetArguments& args) {
  command.add_option("TYPE", args.type, "The asset's type, e.g. 5 for an update")
      ->required()
      ->check(NonEmpty());
  command.add_option("ID", args.id, "The asset's identifier")->required()->check(NonEmpty());
}

std::string MemberText(const Json::Value& document, const char* name) {
  if (!document.isObject()) return "";
  const Json::Value& member = document[name];
  return member.isString() ? member.asString() : "";
}

Json::Value AssetJson(const DRVL_SDS::AssetInfo& asset) {
  Json::Value entry(Json::objectValue);
  entry["type"] = asset.type;
  entry["id"] = asset.id;
  entry["state"] = asset.state;
  entry["document"] = DocumentOrText(asset.documentJson);
  return entry;
}

using AssetColumn = Column<DRVL_SDS::AssetInfo>;

const std::vector<AssetColumn>& AssetColumns() {
  static const std::vector<AssetColumn> columns = {
      {"Type", "type", [](const DRVL_SDS::AssetInfo& asset) { return asset.type; }},
      {"Id", "id", [](const DRVL_SDS::AssetInfo& asset) { return asset.id; }},
      {"State", "state", [](const DRVL_SDS::AssetInfo& asset) { return asset.state; }},
      {"UPI", "",
       [](const DRVL_SDS::AssetInfo& asset) {
         Json::Value document;
         ParseDocument(asset.documentJson, document);
         return MemberText(document, "upi");
       }},
      {"Document", "document",
       [](const DRVL_SDS::AssetInfo& asset) {
         return Abbreviate(asset.documentJson, kDocumentColumnWidth);
       },
       [](const DRVL_SDS::AssetInfo& asset) { return DocumentOrText(asset.documentJson); }},
  };
  return columns;
}

int ListAssets(Session& session, const AssetArguments& filters) {
  std::vector<DRVL_SDS::AssetInfo> assets;
  session.Calling("ListAssets(type filter " + Quoted(filters.type) + ", state filter " +
                  Quoted(filters.state) + ")");
  if (!session.db().ListAssets(assets, filters.type, filters.state)) {
    return session.ReportFalse("the service refused the query on \"_Asset\"");
  }
  return PrintRecords(session, AssetColumns(), assets, Counted(assets.size(), "asset", "assets"));
}

int GetAsset(Session& session, const AssetArguments& args) {
  DRVL_SDS::AssetInfo asset;
  session.Calling("GetAsset(" + AssetLabel(args.type, args.id) + ")");
  if (!session.db().GetAsset(args.type, args.id, asset)) {
    return session.ReportFalse("no asset is stored under the key " +
                               Quoted(args.type + "&" + args.id));
  }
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
  if (!ReadJsonArgument(session, "DOCUMENT", args.document, text, document)) return kExitUsage;
  if (!document.isObject()) {
    return session.ReportUsage("DOCUMENT must be a JSON object, such as {\"upi\":\"A&B&C&D\"}.");
  }
  const DRVL_SDS::AssetInfo asset{args.id, args.type, args.state, text};
  const std::string label = AssetLabel(args.type, args.id) + ", state " + Quoted(args.state);
  Change change;
  change.call = std::string(replace ? "ReplaceAsset(" : "AddAsset(") + label + ")";
  change.meaning = "DOCUMENT holds a zero byte, raw or written \\u0000";
  if (replace) change.note = "the old document has been removed all the same";
  change.done =
      std::string(replace ? "Replaced" : "Added") + " asset " + args.type + "&" + args.id + ".";
  change.details["type"] = args.type;
  change.details["id"] = args.id;
  change.details["state"] = args.state;
  return RunChange(session, change, [&asset, replace](DRVL_SDS::DvAppInfoDbV1& db) {
    return replace ? db.ReplaceAsset(asset) : db.AddAsset(asset);
  });
}

}  // namespace

void AddAssetCommands(CLI::App& app, Invocation& invocation) {
  CLI::App* assets = app.add_subcommand(
      "assets", "List, read, add, replace, change and remove assets (collection \"_Asset\")");
  assets->require_subcommand(1);
  SetExamples(*assets, "DvKelvane assets list --type 5\nDvKelvane assets get 5 U100");

  auto filters = std::make_shared<AssetArguments>();
  CLI::App* list =
      assets->add_subcommand("list", "List the assets, optionally of one type or state");
  list->add_option("--type", filters->type, "Only assets of this type")->type_name("TYPE");
  list->add_option("--state", filters->state, "Only assets in this state")->type_name("STATE");
  SetExamples(*list, "DvKelvane assets list --type 5 --state 2");
  SetAction(*list, invocation,
            [filters](Session& session) { return ListAssets(session, *filters); });

  auto read = std::make_shared<AssetArguments>();
  CLI::App* get = assets->add_subcommand("get", "Show one asset and its document");
  AddKeyArguments(*get, *read);
  SetExamples(*get, "DvKelvane assets get 5 U100");
  SetAction(*get, invocation, [read](Session& session) { return GetAsset(session, *read); });

  for (const bool replace : {false, true}) {
    auto stored = std::make_shared<AssetArguments>();
    CLI::App* command =
        replace ? assets->add_subcommand(
                      "replace", "Replace the asset TYPE&ID: remove it, then add the new document")
                : assets->add_subcommand("add", "Add an asset under the key TYPE&ID");
    AddKeyArguments(*command, *stored);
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
    SetAction(*command, invocation, [stored, replace](Session& session) {
      return StoreAsset(session, *stored, replace);
    });
  }

  auto changed = std::make_shared<AssetArguments>();
  CLI::App* state = assets->add_subcommand("state", "Set the state of the asset TYPE&ID");
  AddKeyArguments(*state, *changed);
  state->add_option("STATE", changed->state, "The new state")->required()->check(NonEmpty());
  SetExamples(*state, "DvKelvane assets state 5 U100 3");
  SetAction(*state, invocation, [changed](Session& session) {
    Change change;
    change.call = "SetAssetState(" + AssetLabel(changed->type, changed->id) + ", state " +
                  Quoted(changed->state) + ")";
    change.done = "Set the state of asset " + changed->type + "&" + changed->id + " to " +
                  changed->state + ".";
    change.details["type"] = changed->type;
    change.details["id"] = changed->id;
    change.details["state"] = changed->state;
    return RunChange(session, change, [changed](DRVL_SDS::DvAppInfoDbV1& db) {
      return db.SetAssetState(changed->type, changed->id, changed->state);
    });
  });

  auto removed = std::make_shared<AssetArguments>();
  CLI::App* remove = assets->add_subcommand("remove", "Remove the asset TYPE&ID");
  AddKeyArguments(*remove, *removed);
  SetExamples(*remove, "DvKelvane assets remove 5 U100");
  SetAction(*remove, invocation, [removed](Session& session) {
    Change change;
    change.call = "RemoveAsset(" + AssetLabel(removed->type, removed->id) + ")";
    change.done = "Removed asset " + removed->type + "&" + removed->id + ".";
    change.details["type"] = removed->type;
    change.details["id"] = removed->id;
    return RunChange(session, change, [removed](DRVL_SDS::DvAppInfoDbV1& db) {
      return db.RemoveAsset(removed->type, removed->id);
    });
  });
}

}  // namespace dvkelvane
