// The shape checks for outside input (server replies, socket frames, stored files), one copy of
// each, so that every reader means the same by "a record" or "a count".

// A plain record: an object that is neither null nor a list.
export const is_record = (value) => typeof value === "object" && value !== null && !Array.isArray(value);

// Any object, a list included, with at least one member of its own: a save entry that is more
// than an empty placeholder.
export const is_filled_object = (value) =>
  value !== null && typeof value === "object" && Object.keys(value).length > 0;

export const is_text = (value) => typeof value === "string";

// A finite number (never NaN or an infinity).
export const is_number = (value) => typeof value === "number" && Number.isFinite(value);

export const is_count = (value) => Number.isInteger(value) && value >= 0;

// A member shown as part of a text: a string or a finite number, never an object.
export const is_shown = (value) => typeof value === "string" || Number.isFinite(value);

// An id that may be absent: undefined or null, a string, or a finite number.
export const is_optional_id = (value) => is_absent(value) || typeof value === "string" || Number.isFinite(value);

// Absent: undefined or null, as a reply or a stored record leaves out a member.
export const is_absent = (value) => value === undefined || value === null;
