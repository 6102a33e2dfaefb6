/*
 * Turns an XML model description, given as text or as a file, into a DescriptionDocument of plain
 * strings by way of libxml2's tree. Both public readers pass their libxml2 call to parsed, which
 * sets up error and allocation handling, runs the call and hands the tree to read. read copies
 * what it keeps, so the result does not point into the tree, which is freed on return. The
 * allocation flag is one plain variable, so one parse has to end before the next begins.
 */
#include "fmi2_description_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace fmi2_description {

namespace {

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentFreer>;

std::string_view elementName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Collects direct child elements in document order; an empty name takes them whatever their name.
// A null parent gives an empty list, so lookups can be nested through sections the document does
// not have.
std::vector<const xmlNode*> children(const xmlNode* parent, std::string_view name = {}) {
    std::vector<const xmlNode*> found;
    if (!parent) return found;
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && (name.empty() || elementName(child) == name)) found.push_back(child);
    return found;
}

const xmlNode* child(const xmlNode* parent, std::string_view name = {}) {
    const std::vector<const xmlNode*> found = children(parent, name);
    return found.empty() ? nullptr : found.front();
}

Attributes attributes(const xmlNode* node) {
    Attributes all;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        // The 1 has entity references replaced by their text. The returned string belongs to the
        // caller, hence the copy and xmlFree; a null one becomes an empty text, so the attribute
        // still counts as present.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        all[reinterpret_cast<const char*>(a->name)] = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
    }
    return all;
}

std::optional<Element> element(const xmlNode* node) {
    if (!node) return std::nullopt;
    return Element{std::string(elementName(node)), attributes(node)};
}

std::optional<Attributes> attributesOf(const xmlNode* node) {
    if (!node) return std::nullopt;
    return attributes(node);
}

// A missing list gives nullopt, a list without entries an empty vector. An Unknown without an
// index adds an empty text, so the vector keeps one entry per element.
std::optional<UnknownList> unknowns(const xmlNode* structure, std::string_view list) {
    const xmlNode* node = child(structure, list);
    if (!node) return std::nullopt;
    UnknownList indices;
    for (const xmlNode* unknown : children(node, "Unknown"))
        indices.push_back(attributeOf(attributes(unknown), "index").value_or(""));
    return indices;
}

std::string trimmed(const char* text) {
    std::string s(text ? text : "");
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
    return s;
}

// Drops the message only: libxml2 still records the error, and parsed fetches it with
// xmlGetLastError.
void ignoreXmlError(void*, xmlError*) {}

DescriptionDocument read(const xmlDoc* parsed) {
    const xmlNode* root = xmlDocGetRootElement(parsed);
    if (!root || elementName(root) != "fmiModelDescription")
        throw DescriptionReadError("the root element is not fmiModelDescription");
    DescriptionDocument d;
    d.root = attributes(root);
    d.coSimulation = attributesOf(child(root, "CoSimulation"));
    d.defaultExperiment = attributesOf(child(root, "DefaultExperiment"));
    for (const xmlNode* unit : children(child(root, "UnitDefinitions"), "Unit")) {
        UnitElement u{attributeOf(attributes(unit), "name").value_or(""), attributesOf(child(unit, "BaseUnit")), {}};
        for (const xmlNode* display : children(unit, "DisplayUnit"))
            u.displayUnits.push_back(attributeOf(attributes(display), "name").value_or(""));
        d.units.push_back(std::move(u));
    }
    for (const xmlNode* type : children(child(root, "TypeDefinitions"), "SimpleType"))
        d.types.push_back({attributeOf(attributes(type), "name").value_or(""), element(child(type))});
    // Counts ScalarVariable elements from 1, the numbering ModelStructure uses: the third one gets
    // index 3 and lies at variables[2].
    int index = 0;
    for (const xmlNode* variable : children(child(root, "ModelVariables"), "ScalarVariable"))
        d.variables.push_back({++index, attributes(variable), element(child(variable))});
    const xmlNode* structure = child(root, "ModelStructure");
    d.outputs = unknowns(structure, "Outputs");
    d.derivatives = unknowns(structure, "Derivatives");
    d.initialUnknowns = unknowns(structure, "InitialUnknowns");
    return d;
}

// Whether an allocation of libxml2's failed in the parse under way. The parser's error then may name anything
// (extra content at the end of a document that has none), and a document it returns may lack what it could
// not allocate.
bool allocationFailed = false;

void* noted(void* allocated) {
    if (!allocated) allocationFailed = true;
    return allocated;
}

void* watchedMalloc(std::size_t size) { return noted(std::malloc(size)); }
// A realloc to size 0 may free the block and return null without any failure, so it must not set
// the flag.
void* watchedRealloc(void* block, std::size_t size) { return size == 0 ? std::realloc(block, size) : noted(std::realloc(block, size)); }
char* watchedStrdup(const char* text) { return static_cast<char*>(noted(strdup(text))); }

// libxml2 allocates through the C library as before, watched.
void watchAllocations() {
    // The static installs the hooks once, on the first parse, while the flag is cleared for each.
    static const int installed = xmlMemSetup(std::free, watchedMalloc, watchedRealloc, watchedStrdup);
    (void)installed;
    allocationFailed = false;
}

// Parse errors come back through the exception instead of libxml2's own printing; memory that ran out as
// std::bad_alloc, whatever the parser made of it.
template <typename Parse>
DescriptionDocument parsed(Parse&& parse) {
    xmlSetStructuredErrorFunc(nullptr, ignoreXmlError);
    watchAllocations();
    const Document document(parse());
    // Tested once document owns the tree, so an incomplete one is freed as this throws.
    if (allocationFailed) throw std::bad_alloc();
    if (!document) {
        const xmlError* error = xmlGetLastError();
        throw DescriptionReadError(error && error->message ? "not readable XML: line " + std::to_string(error->line) +
                                                                 ": " + trimmed(error->message)
                                                           : std::string("not readable XML"));
    }
    return read(document.get());
}

}  // namespace

std::optional<std::string> attributeOf(const Attributes& attributes, std::string_view name) {
    const auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
}

// A variable without a name attribute never matches, not even an empty name, since nullopt equals
// no text. The pointer leads into variables and lasts only while that vector is unchanged.
const ScalarVariableElement* DescriptionDocument::variableNamed(std::string_view name) const {
    for (const ScalarVariableElement& v : variables)
        if (attributeOf(v.attributes, "name") == name) return &v;
    return nullptr;
}

const UnitElement* DescriptionDocument::unitNamed(std::string_view name) const {
    for (const UnitElement& u : units)
        if (u.name == name) return &u;
    return nullptr;
}

DescriptionDocument parseModelDescription(std::string_view xmlText) {
    // xmlReadMemory takes its length as int, so a larger size would not survive the cast below.
    if (xmlText.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw DescriptionReadError("not readable XML: too large");
    return parsed([&] {
        return xmlReadMemory(xmlText.data(), static_cast<int>(xmlText.size()), "modelDescription.xml", nullptr,
                             XML_PARSE_NONET);
    });
}

DescriptionDocument readModelDescriptionFile(const std::filesystem::path& file) {
    // A file that cannot be opened yields no tree either and ends in the same DescriptionReadError
    // as malformed XML.
    return parsed([&] { return xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET); });
}

}  // namespace fmi2_description
