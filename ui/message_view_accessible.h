#pragma once

namespace sarvik {

// Has assistive tools read every message view as a list of one column whose rows are list items
// with their texts, selection and focus, as they read the toolkit's own list views; call before a
// message view is first read.
void InstallMessageViewAccessible();

}  // namespace sarvik
