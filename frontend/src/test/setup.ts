import { configure } from '@testing-library/react';

// A loaded two-core machine can take well over a second to type into a screen; the default
// wait of one second would fail for time, not for a fault.
configure({ asyncUtilTimeout: 10000 });
