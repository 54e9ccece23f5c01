#pragma once

namespace merrow {

// Progress of a form's submission (the login form, the VoIP settings page).
enum class FormSubmissionStatus { initial, inProgress, success, failure, canceled };

} // namespace merrow
