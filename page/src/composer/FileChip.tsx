import { Box, HStack, IconButton, Text } from "@chakra-ui/react";
import { useState } from "react";
import { CloseIcon } from "../views/icons";

interface FileChipProps {
  file: File;
  onRemove: () => void;
}

/** A pending file: a green square, its name over its type, and a remove button on hover or focus. */
export function FileChip({ file, onRemove }: FileChipProps) {
  const [hovered, setHovered] = useState(false);
  return (
    <HStack
      data-file-chip
      position="relative"
      flexShrink={0}
      borderWidth="1px"
      borderRadius="xl"
      p="0.5rem"
      bg="chakra-body-bg"
      whiteSpace="nowrap"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      // The keyboard reaches the remove button through the chip, which shows it while focused.
      tabIndex={0}
      role="group"
      aria-label={`Attached file ${file.name}`}
      _focusVisible={{ boxShadow: "outline" }}
      onFocus={() => setHovered(true)}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget)) setHovered(false);
      }}
    >
      <Box w="40px" h="40px" bg="green.400" borderRadius="lg" flexShrink={0} />
      <Box maxW="240px" minW={0}>
        <Text fontSize="0.875rem" isTruncated>
          {file.name}
        </Text>
        <Text fontSize="0.75rem" color="text-muted" isTruncated>
          {file.type}
        </Text>
      </Box>
      {hovered && (
        <IconButton
          aria-label="Remove file"
          icon={<CloseIcon />}
          size="xs"
          isRound
          variant="solid"
          colorScheme="red"
          position="absolute"
          top={0}
          right={0}
          transform="translate(50%, -50%)"
          onClick={onRemove}
        />
      )}
    </HStack>
  );
}
