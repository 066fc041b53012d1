// find, get, query, create, delete: the generic store operations on any collection.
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

// Used by find, get, create and delete, each with its own instance. The first two members come
// from AddItemArguments; document is bound by create alone and stays empty for the others.
struct ItemArguments {
  std::string collection;
  std::string key;
  std::string document;  // CREATE's value: inline, @file or -
};

// An empty key, query or projection stands for an option that was not given; QueryCollection
// relies on this instead of asking the parser.
struct QueryArguments {
  std::string collection;
  std::string key;
  std::string query;       // inline, @file or -
  std::string projection;  // inline, @file or -
};

// The members that --json adds to a change of one item.
Json::Value ItemDetails(const std::string& collection, const std::string& key) {
  Json::Value details(Json::objectValue);
  details["collection"] = collection;
  details["key"] = key;
  return details;
}

// Positional arguments are matched in the order in which they are added, so create calls this
// before it adds DOCUMENT to get COLLECTION KEY DOCUMENT.
void AddItemArguments(CLI::App& command, ItemArguments& args) {
  command.add_option("COLLECTION", args.collection, "The collection, e.g. _Asset")
      ->required()
      ->check(NonEmpty());
  command.add_option("KEY", args.key, "The item's key")->required()->check(NonEmpty());
}

// Gives one item the same three members as ItemColumns, so get --json and query --json describe an
// item with the same names. Keep the two in step when a member is added.
Json::Value ItemJson(const DRVL_SDS::StoreItem& item) {
  Json::Value entry(Json::objectValue);
  entry["collection"] = item.collection;
  entry["key"] = item.key;
  entry["value"] = DocumentOrText(item.value);
  return entry;
}

using ItemColumn = Column<DRVL_SDS::StoreItem>;

// The value column has two getters: the first returns the stored text as it is, the second a JSON
// value made by DocumentOrText. The other columns need only one, since their text serves both
// forms of output.
const std::vector<ItemColumn>& ItemColumns() {
  static const std::vector<ItemColumn> columns = {
      {"", "collection", [](const DRVL_SDS::StoreItem& item) { return item.collection; }},
      {"Key", "key", [](const DRVL_SDS::StoreItem& item) { return item.key; }},
      {"Value", "value", [](const DRVL_SDS::StoreItem& item) { return item.value; },
       [](const DRVL_SDS::StoreItem& item) { return DocumentOrText(item.value); }},
  };
  return columns;
}

// Reads one item through the general Query, with the key set and both documents empty. Finding
// nothing is a successful query, so that case is told apart here and gets an exit code of its own.
int GetItem(Session& session, const ItemArguments& args) {
  const auto found = session.ops().Query(args.collection, args.key, "", "");
  if (!found.ok) return session.ReportFailure(found);
  const std::vector<DRVL_SDS::StoreItem>& items = found.value;
  // Must come before the calls of front() below, which are undefined on an empty vector.
  if (items.empty()) {
    return session.ReportError(kExitOperationFalse, "DvKelvane: nothing is stored under the key " +
                                                        Quoted(args.key) + " in " +
                                                        Quoted(args.collection) + ".\n");
  }
  // With --json the value is wrapped together with its collection and key; without it the value
  // alone is printed, still as JSON.
  if (session.json()) return session.PrintJson(ItemJson(items.front()));
  return session.PrintJson(DocumentOrText(items.front().value));
}

// Reads and checks both documents before the service is asked, so a malformed one ends in a usage
// error and no request. ReadJsonArgument has already reported the error when it returns false,
// hence the bare exit code.
int QueryCollection(Session& session, const QueryArguments& args) {
  // Both texts stay empty when their option is missing, and Query receives them so. It is the text
  // that is sent; parsed only receives the result of the JSON check and is not used further.
  std::string query, projection;
  Json::Value parsed;
  if (!args.query.empty() &&
      !ReadJsonArgument(session, "the --query document", args.query, query, parsed)) {
    return kExitUsage;
  }
  if (!args.projection.empty() && !ReadJsonArgument(session, "the --projection document",
                                                    args.projection, projection, parsed)) {
    return kExitUsage;
  }
  // Refuses a query without any restriction, so that listing a whole collection has to be asked
  // for: --query '{}' yields the two characters {} and passes, while --query "" counts as not
  // given. A key and a query together are both passed on.
  if (args.key.empty() && query.empty()) {
    return session.ReportUsage("query needs --key or --query; --query '{}' lists every item of " +
                               args.collection + ".");
  }
  const auto found = session.ops().Query(args.collection, args.key, query, projection);
  if (!found.ok) return session.ReportFailure(found);
  return PrintRecords(session, ItemColumns(), found.value,
                      Counted(found.value.size(), "item", "items") + " in " + args.collection);
}

}  // namespace

void AddStoreCommands(CLI::App& app, Invocation& invocation) {
  // AddUpdateCommand repeats this exact text to put update under the same heading of the help;
  // change both together.
  const char* group = "Generic store operations";

  auto found = std::make_shared<ItemArguments>();
  CLI::App* find = app.add_subcommand("find", "Tell whether an item is stored under KEY");
  find->group(group);
  AddItemArguments(*find, *found);
  SetExamples(*find, "DvKelvane find _Asset '5&U100'");
  SetAction(*find, invocation, [found](Session& session) {
    // FindItem yields a plain done-or-failed result like the changes do, so ReportChange can
    // report it although nothing is changed.
    return ReportChange(
        session, session.ops().FindItem(found->collection, found->key),
        "Found an item under " + Quoted(found->key) + " in " + found->collection + ".",
        ItemDetails(found->collection, found->key));
  });

  auto read = std::make_shared<ItemArguments>();
  CLI::App* get = app.add_subcommand("get", "Show the value stored under KEY");
  get->group(group);
  AddItemArguments(*get, *read);
  SetExamples(*get, "DvKelvane get _ProdInfo 'Dravolin&Tool&2.0'");
  SetAction(*get, invocation, [read](Session& session) { return GetItem(session, *read); });

  auto queried = std::make_shared<QueryArguments>();
  CLI::App* query =
      app.add_subcommand("query", "List the items under a key or matching a query document");
  query->group(group);
  query->add_option("COLLECTION", queried->collection, "The collection, e.g. _Asset")
      ->required()
      ->check(NonEmpty());
  // No NonEmpty check here: an empty KEY has the same effect as leaving the option out.
  query->add_option("--key,-k", queried->key, "Only the item under this key")->type_name("KEY");
  query
      ->add_option("--query,-q", queried->query,
                   "Query document: member paths and the values they must hold (a value \"\" "
                   "matches every item), and modifiers: \"$limit\": N, \"$after\": KEY, "
                   "\"$count\": true, \"$countBy\": PATH; inline, @FILE or -")
      ->type_name("JSON");
  query
      ->add_option("--projection,-p", queried->projection,
                   "Projection document: the member paths to return, each with the value \"1\"; "
                   "inline, @FILE or -")
      ->type_name("JSON");
  SetExamples(
      *query,
      "DvKelvane query _Asset --query '{\"upi\":\"Dravolin&Tool&2.0&en\"}'\n"
      "DvKelvane query _ProdInfo --query '{\"_UPIValue\":\"\"}' "
      "--projection '{\"_UPIValue\":\"1\"}'\n"
      "DvKelvane query _Asset --query '{\"type\":\"5\",\"$limit\":100,\"$after\":\"5&U100\"}'\n"
      "DvKelvane query _Asset --query '{\"type\":\"\",\"$countBy\":\"state\"}'",
      "Results come in byte order of their keys. Modifiers: \"$limit\" (1 to 10000)\n"
      "returns at most that many items, fewer when the reply limit comes first;\n"
      "\"$after\" only the items whose keys come after KEY; \"$count\" the number of\n"
      "items matched; \"$countBy\" their number for each value at PATH.");
  SetAction(*query, invocation,
            [queried](Session& session) { return QueryCollection(session, *queried); });

  auto created = std::make_shared<ItemArguments>();
  CLI::App* create = app.add_subcommand("create", "Store a JSON value under a new KEY");
  create->group(group);
  AddItemArguments(*create, *created);
  // Needs no NonEmpty check, as the action passes the document to ReadJsonArgument, which checks
  // that it is JSON.
  create
      ->add_option("DOCUMENT", created->document,
                   "The value: JSON text itself, @FILE, or - for standard input; it is sent "
                   "as written")
      ->required();
  SetExamples(*create,
              "DvKelvane create _Notes welcome '{\"text\":\"hello\"}'\n"
              "echo '[1,2,3]' | DvKelvane create _Notes numbers -");
  SetAction(*create, invocation, [created](Session& session) {
    std::string text;
    Json::Value parsed;
    // The unary plus makes the exit code an int. The lambda declares no return type, so both of
    // its returns must have the same one, and ReportChange returns int.
    if (!ReadJsonArgument(session, "DOCUMENT", created->document, text, parsed)) return +kExitUsage;
    // Sends text, not parsed written out again, which could change spacing and member order:
    // {"b":1, "a":2} keeps b first.
    return ReportChange(session, session.ops().CreateItem(created->collection, created->key, text),
                        "Created " + Quoted(created->key) + " in " + created->collection + ".",
                        ItemDetails(created->collection, created->key));
  });

  auto deleted = std::make_shared<ItemArguments>();
  // The variable is called remove because delete is a reserved word in C++.
  CLI::App* remove = app.add_subcommand("delete", "Remove the item stored under KEY");
  remove->group(group);
  AddItemArguments(*remove, *deleted);
  SetExamples(*remove, "DvKelvane delete _Notes welcome");
  SetAction(*remove, invocation, [deleted](Session& session) {
    return ReportChange(session, session.ops().DeleteItem(deleted->collection, deleted->key),
                        "Deleted " + Quoted(deleted->key) + " from " + deleted->collection + ".",
                        ItemDetails(deleted->collection, deleted->key));
  });
}

}  // namespace dvkelvane
