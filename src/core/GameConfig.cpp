// filled by the configuration component
