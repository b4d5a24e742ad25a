// A plain record as server replies, socket frames and stored files give one: an object that is
// neither null nor a list.
export const is_record = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
