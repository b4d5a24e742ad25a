// The browser pieces resize_image needs; tests hand in stand-ins (the test DOM has no canvas).
export const browser_images = {
  create_image: () => new Image(),
  create_canvas: () => document.createElement("canvas"),
  object_url: (file) => URL.createObjectURL(file),
  revoke_object_url: (url) => URL.revokeObjectURL(url),
};

// The image stretched to exactly width × height (aspect ratio not kept, nothing cropped), as PNG.
export function resize_image(file, width, height, images = browser_images) {
  return new Promise((resolve, reject) => {
    const url = images.object_url(file);
    const image = images.create_image();
    image.onload = () => {
      images.revoke_object_url(url);
      const canvas = images.create_canvas();
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext("2d");
      if (!context) {
        reject(new Error("Failed to create blob."));
        return;
      }
      context.drawImage(image, 0, 0, width, height);
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("Failed to create blob."))), "image/png");
    };
    image.onerror = (failure) => {
      images.revoke_object_url(url);
      reject(failure);
    };
    image.src = url;
  });
}
