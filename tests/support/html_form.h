// A web page's form as a browser submits it: the fields of a form read from
// the page's HTML (its hidden values, the options selected, the boxes
// checked), to be changed and posted as a user's click would.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dravlin::test {

// Name and value of each field, in the order of the page.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// The fields the form with `action` in `html` submits: inputs with a name
// (a checkbox or radio button only when checked, no buttons), the selected
// option of each list (its first when none is), text areas. nullopt when
// the page has no such form.
std::optional<FormFields> form_fields(const std::string& html, const std::string& action);

// The value of the field `name`; empty when it has none.
std::string field(const FormFields& fields, const std::string& name);
// Sets the field `name` to `value`, as picking it on the page would; false
// when the form has no such field.
bool set_field(FormFields& fields, const std::string& name, const std::string& value);

// The text shown for the selected option of the list `name` in `html`
// (its first option when none is selected); empty when there is no such list.
std::string selected_label(const std::string& html, const std::string& name);

}  // namespace dravlin::test
