/*
 * Parses HTML with Gumbo and reads from its tree what a form submits and what a list shows as
 * selected. form_fields and selected_label each parse the text, find their element with walk and
 * gather strings from below it; both leave the choice of a list's option to chosen_option, so
 * value and label agree. Nodes and attribute strings belong to the parsed document, so results are
 * copied into std::string before it is destroyed. field and set_field need no document: they work
 * on the finished list.
 */
#include "support/html_form.h"

#include <gumbo.h>

#include <memory>
#include <string_view>

namespace dravlin::test {

namespace {

// Gumbo frees the tree through the allocator in its options, so these must be the options that
// parse used.
struct OutputFree {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using Document = std::unique_ptr<GumboOutput, OutputFree>;

Document parse(const std::string& html) {
    return Document(gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
}

bool is(const GumboNode* node, GumboTag tag) {
    return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// The attribute `name` of an element; nullptr when it has none.
const char* attribute(const GumboNode* node, const char* name) {
    // Attributes sit in a union of the node, so the node must be an element; walk passes no other
    // kind to its visitor. The returned string lives as long as the document.
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a ? a->value : nullptr;
}

std::string attribute_or(const GumboNode* node, const char* name, const char* otherwise) {
    const char* value = attribute(node, name);
    return value ? value : otherwise;
}

// Calls `visit` on `node` and every element below it, in document order;
// stops at the first call that returns true, and returns whether one did.
template <typename Visit>
bool walk(const GumboNode* node, Visit&& visit) {
    if (node->type != GUMBO_NODE_ELEMENT) return false;
    if (visit(node)) return true;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        if (walk(static_cast<const GumboNode*>(children.data[i]), visit)) return true;
    return false;
}

// The text of a node and everything below it.
std::string text_of(const GumboNode* node) {
    // Whitespace between tags has a node type of its own; without it, words parted only by such a
    // node would run together. Nothing is trimmed.
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return node->v.text.text;
    if (node->type != GUMBO_NODE_ELEMENT) return {};
    std::string text;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) text += text_of(static_cast<const GumboNode*>(children.data[i]));
    return text;
}

// The option of a list that is submitted: the one marked selected, else the first.
const GumboNode* chosen_option(const GumboNode* select) {
    const GumboNode* first = nullptr;
    const GumboNode* selected = nullptr;
    // Walking, rather than looping over the children, also finds options inside an optgroup. For
    // A, B selected, C, the walk notes A as the first and stops at B; a list without options gives
    // nullptr.
    walk(select, [&](const GumboNode* n) {
        if (!is(n, GUMBO_TAG_OPTION)) return false;
        if (!first) first = n;
        if (attribute(n, "selected")) selected = n;
        return selected != nullptr;
    });
    return selected ? selected : first;
}

// The input must have a name, since a std::string is made from it unchecked; form_fields sees to
// that. An unchecked box adds no entry at all, and a checked one without a value submits "on".
void add_input(const GumboNode* input, FormFields& fields) {
    const std::string_view type = attribute(input, "type") ? attribute(input, "type") : "text";
    if (type == "submit" || type == "button" || type == "reset" || type == "image" || type == "file") return;
    if ((type == "checkbox" || type == "radio") && !attribute(input, "checked")) return;
    fields.emplace_back(attribute(input, "name"), attribute_or(input, "value", type == "checkbox" || type == "radio"
                                                                                   ? "on"
                                                                                   : ""));
}

}  // namespace

std::optional<FormFields> form_fields(const std::string& html, const std::string& action) {
    const Document document = parse(html);
    const GumboNode* form = nullptr;
    walk(document->root, [&](const GumboNode* n) {
        if (is(n, GUMBO_TAG_FORM) && attribute_or(n, "action", "") == action) form = n;
        // Ends the walk at the first form that matches, so a later one with the same action is
        // ignored.
        return form != nullptr;
    });
    if (!form) return std::nullopt;
    FormFields fields;
    walk(form, [&](const GumboNode* n) {
        // False here only passes over this element; walk still goes on to its children and
        // siblings.
        if (n->type != GUMBO_NODE_ELEMENT || !attribute(n, "name") || attribute(n, "disabled")) return false;
        if (is(n, GUMBO_TAG_INPUT)) {
            add_input(n, fields);
        } else if (is(n, GUMBO_TAG_SELECT)) {
            // A list without options adds no field. An option without a value submits its text;
            // the temporary string behind c_str() lives until attribute_or has made its copy.
            if (const GumboNode* option = chosen_option(n))
                fields.emplace_back(attribute(n, "name"), attribute_or(option, "value", text_of(option).c_str()));
        } else if (is(n, GUMBO_TAG_TEXTAREA)) {
            fields.emplace_back(attribute(n, "name"), text_of(n));
        }
        return false;
    });
    return fields;
}

std::string field(const FormFields& fields, const std::string& name) {
    for (const auto& [n, value] : fields)
        if (n == name) return value;
    return {};
}

// Changes the first entry of that name and leaves later ones alone, matching what field reads. A
// missing name is not added, so a test can't post a field the page never offered.
bool set_field(FormFields& fields, const std::string& name, const std::string& value) {
    for (auto& [n, v] : fields)
        if (n == name) {
            v = value;
            return true;
        }
    return false;
}

std::string selected_label(const std::string& html, const std::string& name) {
    const Document document = parse(html);
    std::string label;
    walk(document->root, [&](const GumboNode* n) {
        if (!is(n, GUMBO_TAG_SELECT) || attribute_or(n, "name", "") != name) return false;
        // The walk ends at the first list of this name even if it has no option; the label then
        // stays empty.
        if (const GumboNode* option = chosen_option(n)) label = text_of(option);
        return true;
    });
    return label;
}

}  // namespace dravlin::test
