// The slice "common" keeps its record one level down, under its own name: state.common.common.
// Every group of its fields reads and writes through these two.
export const common_of = (state) => state.common.common;

export const field_setter = (field) => (state, action) => {
  state.common[field] = action.payload;
};
