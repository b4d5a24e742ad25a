// Build settings of the source lookup. They are fixed at build time like the host names; change
// them here (not at run time) when the platform renames its outside sources.

// The named outside source. The platform names that source's translation after this domain, so
// a translation titled like it (in any letter case) is looked up there first.
export const NAMED_SOURCE_DOMAIN = "animix.local";

// Its short name in error reports.
export const NAMED_SOURCE_NAME = "Animix";

// Sent as the client address when the caller does not know the user's IP address.
export const PLACEHOLDER_IPV4 = "0.0.0.0";
