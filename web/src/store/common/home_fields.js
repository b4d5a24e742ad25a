import { common_of } from "./common_record.js";

// The home page's blocks, one per title.
export const home_initial = {
  homePageLists: [],
};

export const home_reducers = {
  addHomeBlock(state, action) {
    const block = action.payload;
    const others = state.common.homePageLists.filter((b) => b.title !== block.title);
    state.common.homePageLists = [...others, block];
  },
};

export const selectHomePageLists = (state) => common_of(state).homePageLists;
