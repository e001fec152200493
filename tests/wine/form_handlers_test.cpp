// A form class that does not publish every method its definition names is refused before
// any window is made: the definition's handler names are checked against the class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "forms/application.h"
#include "forms/form.h"
#include "portable/form_definition.h"

namespace {

void nothing(forms::TObject*) {}

struct MissingCase {
  const char* missing;
  forms::PublishedMethods published;
};

// The notice window's definition names FormActivate and Memo1Click.
const MissingCase kMissingCases[] = {
    {"FormActivate", {{"Memo1Click", nothing}}},
    {"Memo1Click", {{"FormActivate", nothing}}},
    {"FormActivate", {}},
    {"Memo1Click", {{"FormActivate", nothing}, {"memo1click", nothing}}},
};

TEST(FormHandlers, AFormMissingAMethodItsDefinitionNamesIsRefused) {
  forms::TApplication application;
  for (const MissingCase& c : kMissingCases) {
    SCOPED_TRACE(c.missing);
    try {
      const forms::TForm form(application, L"TFORM1", c.published);
      ADD_FAILURE() << "a form was made without " << c.missing;
    } catch (const forms::EFormDefinitionError& error) {
      const std::u16string message = error.message();
      EXPECT_NE(message.find(std::u16string(c.missing, c.missing + std::strlen(c.missing))),
                std::u16string::npos);
    }
  }
}

}  // namespace
