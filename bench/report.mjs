// The one summary line every benchmark prints per figure, which bench/run.sh gathers into its
// table: the figure, the reference taken in the same run, and figure / reference. A figure
// without a reference in this run passes reference null.
export function report(figure, value, unit, reference = null, referenceValue = null) {
  const shown = (v) => (Number.isFinite(v) ? Number(v.toPrecision(3)).toString() : "—");
  const ratio = reference && referenceValue ? (value / referenceValue).toFixed(2) : "—";
  console.log(`RESULT ${figure} | ${shown(value)} ${unit} | ${reference ?? "—"} | ${reference ? `${shown(referenceValue)} ${unit}` : "—"} | ${ratio}`);
}

// The figure a benchmark reports of its runs: the middle one (of an even count, the upper middle).
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
