// The export mark of QVForms: what other libraries and programs may call. The library is built
// with hidden visibility, so its dialog classes and the word tree stay inside.
#pragma once

#define QV_FORMS_API __attribute__((visibility("default")))
