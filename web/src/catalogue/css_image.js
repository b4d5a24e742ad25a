// A CSS background-image value for a URL taken from data: quoted, so that quotes, brackets or
// spaces in the URL cannot end the value early. An empty URL gives no image.
export function css_image(url) {
  if (typeof url !== "string" || url === "") return "none";
  const escaped = url.replace(/[\\"]/g, "\\$&").replace(/[\n\r\f]/g, "");
  return `url("${escaped}")`;
}
